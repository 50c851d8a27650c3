// The content security policy of the bundle's pages.
//
// The configured policy names the command bridge in connect-src by the page
// origin: the bridge runs over WebKit's script-message channel, which the
// policy does not govern and which answers only pages of that origin. The
// shell's own page script (the bridge shim) is a WebKit user script that runs
// outside the page's policy; its hash is still listed, so that every page's
// script-src carries a hash expression and "'unsafe-inline'" stays inert.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"

namespace tl::context {

// Directives in the policy's order, each with its sources.
using PolicyDirectives = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct PolicyPage {
  std::string text;    // the page with its style nonce markers replaced
  std::string policy;  // the Content-Security-Policy header value
};

// The configured policy ("securityPolicy"): directives separated by "; ",
// sources by one blank. Throws std::runtime_error when it is missing or empty.
PolicyDirectives parse_policy(const std::string& text);
std::string write_policy(const PolicyDirectives& directives);
std::string configured_policy(const shell::AppConfig& config);

// The page's policy: the configured one with the page's script hashes in
// script-src and a fresh nonce for each inline style element in style-src.
PolicyPage build_page_policy(const shell::AppConfig& config, const std::string& key,
                             const std::string& page_text);

// The content type of a bundle file, decided by its name.
std::string content_type_for(const std::string& key);

}  // namespace tl::context
