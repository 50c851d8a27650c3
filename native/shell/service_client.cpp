/*
 * Turns the application configuration into HTTP client options, reading the extra authority files
 * from its raw JSON and treating a missing or wrongly typed section as an empty list.
 */
#include "shell/service_client.h"

namespace tl::shell {

std::vector<std::string> configured_authorities(const AppConfig& config) {
  std::vector<std::string> files;
  if (!config.raw.is_object()) return files;
  auto tls = config.raw.find("tls");
  if (tls == config.raw.end() || !tls->is_object()) return files;
  auto list = tls->find("authorities");
  if (list == tls->end() || !list->is_array()) return files;
  // Entries that are not strings are skipped: ["a.pem", 7] yields just "a.pem".
  for (const auto& file : *list)
    if (file.is_string()) files.push_back(file.get<std::string>());
  return files;
}

platform::HttpClientOptions service_client_options(const AppConfig& config) {
  platform::HttpClientOptions options;
  options.user_agent = kServiceUserAgent;
  options.trusted_ca_files = configured_authorities(config);
  return options;
}

}  // namespace tl::shell
