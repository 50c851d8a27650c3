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

}  // namespace tl::shell
