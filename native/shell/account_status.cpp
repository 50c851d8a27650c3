#include "shell/account_status.h"

namespace tl::shell {

nlohmann::ordered_json account_status_json(const AccountStatus& s) {
  nlohmann::ordered_json j;
  j["signedIn"] = s.signed_in;
  j["name"] = s.name;
  j["email"] = s.email;
  j["role"] = s.role;
  j["lastValidatedAt"] = s.last_validated_at ? nlohmann::ordered_json(*s.last_validated_at)
                                             : nlohmann::ordered_json(nullptr);
  j["appVersion"] = s.app_version;
  j["deviceId"] = s.device_id;
  j["localEngineAvailable"] = s.local_engine_available;
  j["localEngineVersion"] = s.local_engine_version;
  return j;
}

AccountStatus signed_out_status(const std::string& device_id) {
  AccountStatus s;
  s.device_id = device_id;
  return s;
}

}  // namespace tl::shell
