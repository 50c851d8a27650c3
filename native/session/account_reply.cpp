/*
 * Turns the service's account reply into a signed-in status record in two steps, a strict read and
 * then a fresh record, and stores nothing itself.
 */
#include "session/account_reply.h"

#include "shell/keychain.h"
#include "shell/strict_json.h"

namespace tl::session {

std::optional<AccountResponse> read_account_response(std::string_view body) {
  return shell::read_strict_object<AccountResponse>(body, [](const shell::StrictObject& o) {
    // Filled by position: reordering the four string members of AccountResponse would still
    // compile but swap their values.
    return AccountResponse{o.text("name"), o.text("email"), o.optional_text("role", ""),
                           o.text("validatedAt")};
  });
}

shell::AccountStatus apply_account_response(const AccountResponse& reply) {
  shell::AccountStatus status;
  status.signed_in = true;
  status.name = reply.name;
  status.email = reply.email;
  status.role = reply.role;
  status.last_validated_at = reply.validated_at;
  status.app_version = "1.0.5";
  status.device_id = shell::device_id();
  status.local_engine_available = false;
  status.local_engine_version.clear();
  return status;
}

}  // namespace tl::session
