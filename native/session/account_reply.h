// The service's account reply at "desktop-app/session.php" and the account
// status record built from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/account_status.h"

namespace tl::session {

inline constexpr const char* kSessionPath = "desktop-app/session.php";

struct AccountResponse {
  std::string name;
  std::string email;
  std::string role;          // empty when the reply has none
  std::string validated_at;  // the service's own text, never parsed
};

// The reply read strictly: one JSON object with "name", "email" and
// "validatedAt" as strings and "role" as a string when present; a member
// given twice, a null or another type, or text after the object makes it
// unreadable (nothing). Other members are ignored.
std::optional<AccountResponse> read_account_response(std::string_view body);

// A whole new record: signed in, the reply's fields, version "1.0.5", the
// device identity (device_id()), the engine fields false and empty. The
// caller stores it (shell::replace_account_status).
shell::AccountStatus apply_account_response(const AccountResponse& reply);

}  // namespace tl::session
