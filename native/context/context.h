// The application context: the compiled-in configuration and page bundle, and
// how the bundle is served on the page origin.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "context/capability.h"
#include "platform/webview.h"
#include "shell/app.h"

namespace tl::context {

// The page origin: scheme "tessolume", host "app". It is a secure context;
// fetch, local storage and IndexedDB work on it.
inline constexpr const char* kPageScheme = "tessolume";
inline constexpr const char* kPageOrigin = "tessolume://app";

struct AppContext {
  shell::AppConfig config;  // identity, main window, service host, the whole file in `raw`
  std::vector<platform::WindowSpec> windows;
  std::string policy;  // the configured content security policy
  PageCapability capability;
  UpdateFeed update;
  std::vector<std::string> icons;  // the application's icon set, paths under config/
  std::string icon_rgba;           // the 32x32 icon as raw RGBA pixels (4,096 bytes)
  std::string bridge_shim;
  std::vector<std::string> trusted_ca_files;
  std::vector<std::pair<std::string, std::string>> allowed_certificates;
};

// Builds the context from the compiled-in data. Throws std::runtime_error
// with the reason when the configuration or the bundle is unusable.
AppContext build_app_context();

// The address of a page of the bundle, e.g. page_url("projects.html").
std::string page_url(const std::string& path);

// The decompressed bytes of a bundle file ("/" + its path), or nothing when
// the key is not in the bundle or its stream does not decompress.
std::optional<std::string> bundle_lookup(const std::string& key);

// The hash expressions that apply to an HTML page: the shell's own first,
// then the page's inline scripts.
std::vector<std::string> hash_lookup(const std::string& key);

// Answers one request on the page origin: the file found by the lookup and
// its fallbacks, its content type (the shell also puts it into the header set,
// where WebKit looks for it once other headers are set), and for pages the
// "Content-Security-Policy" header with a fresh nonce per inline style.
platform::SchemeResponse serve_page_request(const shell::AppConfig& config, const std::string& url);

}  // namespace tl::context
