// The account status record kept in AppState.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/guarded.h"

namespace tl::shell {

struct AccountStatus {
  bool signed_in = false;
  std::string name;
  std::string email;
  std::string role;
  std::optional<std::string> last_validated_at;  // the service's own text
  std::string app_version = "1.0.5";
  std::string device_id;
  bool local_engine_available = false;
  std::string local_engine_version;
};

// The JSON form: the nine keys in their fixed order.
nlohmann::ordered_json account_status_json(const AccountStatus& status);

// The signed-out record for a device identity.
AccountStatus signed_out_status(const std::string& device_id);

// AppState: the account status behind one mutex.
struct AppState : platform::Guarded<AccountStatus> {
  using Guarded::Guarded;
};

// The record answered when the application state is unusable: every text
// empty (version and device identity included), both flags false.
AccountStatus empty_account_status();

// Replaces the whole record, as sign-in and session resume do: nothing of the
// previous record survives, the engine fields included (whole records carry
// false and the empty label; only the start-up probe writes a verdict into
// them). False (and nothing stored) when the state is poisoned.
bool replace_account_status(AppState& state, AccountStatus fresh);

// The sign-out reset shared by the page command sign_out and the menu's Sign
// Out: the whole signed-out record (engine fields false and empty) with
// device_id(), asked while the state's lock is held (the application state
// before the keychain cache). False when the state is poisoned; the record is
// then left as it was.
bool reset_account_status(AppState& state);

}  // namespace tl::shell
