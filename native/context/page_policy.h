// The content security policy of the bundle's pages.
#pragma once

#include <string>

#include "shell/app.h"

namespace tl::context {

struct PolicyPage {
  std::string text;    // the page with its style nonce markers replaced
  std::string policy;  // the Content-Security-Policy header value
};

// The configured policy text, directive by directive, without page additions.
std::string configured_policy(const shell::AppConfig& config);

// The page's policy: the configured one with the page's script hashes and a
// fresh nonce for each inline style element.
PolicyPage build_page_policy(const shell::AppConfig& config, const std::string& key,
                             const std::string& page_text);

// The content type of a bundle file, decided by its name.
std::string content_type_for(const std::string& key);

}  // namespace tl::context
