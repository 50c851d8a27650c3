/*
 * Selects the webview's cookies by the service root, either to join them into a request header or
 * to delete them. When the root does not parse, building the header throws, while listing gives
 * nothing and deleting does nothing.
 */
#include "shell/cookies.h"

#include "platform/http.h"
#include "shell/commands.h"

namespace tl::shell {

std::string cookie_pair_text(const platform::Cookie& cookie) {
  return cookie.name + "=" + cookie.value;
}

std::optional<std::string> parsed_service_root(const AppConfig& config) {
  std::string root = service_root(config);
  auto url = platform::parse_absolute_url(root);
  if (!url || url->host.empty()) return std::nullopt;
  return root;
}

std::string service_cookie_domain(const AppConfig& config) {
  // "localhost:8443" gives "localhost"; the raw setting is only the fallback for a root that does
  // not parse.
  if (auto url = platform::parse_absolute_url(service_root(config))) return url->host;
  return config.service_host;
}

std::vector<platform::Cookie> service_cookies(const AppConfig& config, platform::Window& window) {
  auto root = parsed_service_root(config);
  if (!root) return {};
  return window.cookies_for(*root);
}

std::string desktop_cookie_header(const AppConfig& config, platform::Window& window) {
  auto root = parsed_service_root(config);
  if (!root) throw CommandError(kInvalidServiceUrl);
  std::string header;
  for (const platform::Cookie& cookie : window.cookies_for(*root)) {
    if (!header.empty()) header += "; ";
    header += cookie_pair_text(cookie);
  }
  // Each pair holds at least "=", so an empty header means the store returned no cookie.
  if (header.empty()) throw CommandError(kSignInAgain);
  return header;
}

void delete_service_cookies(const AppConfig& config, platform::Window& window) {
  for (const platform::Cookie& cookie : service_cookies(config, window)) window.delete_cookie(cookie);
}

}  // namespace tl::shell
