/*
 * Answers account questions from local state and ends a session without asking the service. The
 * status record sits behind the AppState lock, and the credentials come from the keychain.
 */
#include "session/local_commands.h"

#include "platform/http.h"
#include "shell/account_status.h"
#include "shell/commands.h"
#include "shell/cookies.h"
#include "shell/keychain.h"
#include "shell/windows.h"

namespace tl::session {

nlohmann::ordered_json current_account(shell::App& app) {
  auto lock = app.state<shell::AppState>().lock();
  if (!lock) return shell::account_status_json(shell::empty_account_status());
  shell::AccountStatus copy = **lock;
  // Released before the JSON is built, so other users of the state wait only for the copy.
  lock.reset();
  return shell::account_status_json(copy);
}

nlohmann::ordered_json remembered_credentials(const platform::WindowPtr& caller) {
  shell::SecureKeychainState state;
  if (caller && caller->label() == shell::kMainWindow) state = shell::secure_state_get();
  nlohmann::ordered_json answer;
  answer["email"] = state.email;
  answer["password"] = state.password;
  return answer;
}

void sign_out(shell::App& app, const platform::WindowPtr& caller) {
  // Cookies and record go first, so a failure to form the address still leaves the member signed
  // out.
  if (caller) shell::delete_service_cookies(app.config, *caller);
  shell::reset_account_status(app.state<shell::AppState>());
  if (auto video = app.window(shell::kLearningVideoWindow)) video->close();
  auto address = shell::page_address("index.html");
  if (!address) throw shell::CommandError(kInvalidSignInAddress);
  if (caller) caller->load(*address);
}

}  // namespace tl::session
