// The application context: the compiled-in configuration and page bundle, and
// how the bundle is served on the page origin.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::context {

// The page origin: scheme "tessolume", host "app".
inline constexpr const char* kPageScheme = "tessolume";
inline constexpr const char* kPageOrigin = "tessolume://app";

struct AppContext {
  shell::AppConfig config;
  std::vector<platform::WindowSpec> windows;
  std::string bridge_shim;
  std::string icon_rgba;  // 32x32 RGBA
  std::vector<std::string> trusted_ca_files;
  std::vector<std::pair<std::string, std::string>> allowed_certificates;
};

// Builds the context from the compiled-in data. Throws std::runtime_error
// with the reason when the configuration cannot be read.
AppContext build_app_context();

// The address of a page of the bundle, e.g. page_url("projects.html").
std::string page_url(const std::string& path);

// The decompressed bytes of a bundle file, or nothing.
std::optional<std::string> bundle_lookup(const std::string& key);

// The hash expressions that apply to an HTML page: the shell's own first,
// then the page's inline scripts.
std::vector<std::string> hash_lookup(const std::string& key);

// Answers one request on the page origin.
platform::SchemeResponse serve_page_request(const shell::AppConfig& config, const std::string& url);

}  // namespace tl::context
