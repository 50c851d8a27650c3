#include "shell/account_status.h"

#include "shell/keychain.h"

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

AccountStatus empty_account_status() {
  AccountStatus s;
  s.app_version.clear();
  return s;
}

namespace {

// The engine fields belong to the start-up probe: a whole record written by
// sign-in, resume or sign-out keeps them, or the engine would show as
// unavailable after every sign-in.
void keep_engine_fields(const AccountStatus& old, AccountStatus& fresh) {
  fresh.local_engine_available = old.local_engine_available;
  fresh.local_engine_version = old.local_engine_version;
}

}  // namespace

bool replace_account_status(AppState& state, AccountStatus fresh) {
  auto lock = state.lock();
  if (!lock) return false;
  keep_engine_fields(**lock, fresh);
  **lock = std::move(fresh);
  return true;
}

bool reset_account_status(AppState& state) {
  auto lock = state.lock();
  if (!lock) return false;
  AccountStatus fresh = signed_out_status(device_id());
  keep_engine_fields(**lock, fresh);
  **lock = std::move(fresh);
  return true;
}

}  // namespace tl::shell
