// The account status commands that need no request to the service:
// current_account, remembered_credentials and sign_out.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::session {

inline constexpr const char* kInvalidSignInAddress = "Invalid sign-in address";

// A copy of the record (the empty record when the state is poisoned), in
// its JSON form.
nlohmann::ordered_json current_account(shell::App& app);

// {"email", "password"} of the keychain record. Only window "main" (the
// sign-in page) receives them; any other window gets two empty texts, since
// the answer carries the password.
nlohmann::ordered_json remembered_credentials(const platform::WindowPtr& caller);

// Deletes the service cookies of the caller's store, resets the record
// (shell::reset_account_status), closes "learning-video", and navigates the
// caller to the sign-in page. Throws CommandError(kInvalidSignInAddress)
// when that address cannot be formed.
void sign_out(shell::App& app, const platform::WindowPtr& caller);

}  // namespace tl::session
