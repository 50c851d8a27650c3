// HTTP clients for the maker's web service.
#pragma once

#include <string>
#include <vector>

#include "platform/http.h"
#include "shell/app.h"

namespace tl::shell {

// The user agent of every request to the service.
inline constexpr const char* kServiceUserAgent = "Tessolume Desktop/1.0.5";

// Options for a client that talks to the service: the user agent, redirects
// not followed, no jar, no time-out, and the authorities that the
// configuration trusts for the service ("tls" → "authorities"). Tests point
// a client at their own stand-in by setting `config.service_host`.
platform::HttpClientOptions service_client_options(const AppConfig& config);

// The authority files that the configuration names.
std::vector<std::string> configured_authorities(const AppConfig& config);

}  // namespace tl::shell
