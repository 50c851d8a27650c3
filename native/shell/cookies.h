// The service's cookies in the webview's cookie store: the Cookie header for
// requests made for the signed-in member, and their removal at sign-out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::shell {

inline constexpr const char* kInvalidServiceUrl = "Invalid service URL";
inline constexpr const char* kSignInAgain = "Sign in again to manage your account.";

// The cookie's name, "=", and its value, exactly as stored.
std::string cookie_pair_text(const platform::Cookie& cookie);

// The service root when it parses as an absolute address, else nothing.
std::optional<std::string> parsed_service_root(const AppConfig& config);

// The host name of the service host setting, without its port: the domain of
// the cookies that sign-in writes.
std::string service_cookie_domain(const AppConfig& config);

// The cookies that the window's store holds for the service root, in the
// store's order (none when the store cannot be read).
std::vector<platform::Cookie> service_cookies(const AppConfig& config, platform::Window& window);

// The Cookie header value for requests made for the signed-in member: every
// service cookie as cookie_pair_text, joined by "; ". Such requests also
// carry "X-Tessolume-Desktop: 1". Throws CommandError(kInvalidServiceUrl)
// when the service root does not parse and CommandError(kSignInAgain) when
// the store holds no cookie for it.
std::string desktop_cookie_header(const AppConfig& config, platform::Window& window);

// Deletes every service cookie from the window's store; failures are skipped.
// Sign-out (the page command and the menu item) does this first.
void delete_service_cookies(const AppConfig& config, platform::Window& window);

}  // namespace tl::shell
