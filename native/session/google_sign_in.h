// Google sign-in: the service starts a request, the system browser handles
// the authorisation, and the application polls the service until the
// request is complete, then takes the session over.
#pragma once

#include <chrono>
#include <functional>

#include "platform/webview.h"
#include "session/sign_in.h"
#include "shell/app.h"

namespace tl::session {

inline constexpr const char* kGoogleStartPath = "desktop-app/google-auth-start.php";
inline constexpr const char* kGoogleStatusPath = "desktop-app/google-auth-status.php";

inline constexpr const char* kSignedInWithGoogle = "Signed in with Google.";
inline constexpr const char* kGoogleCouldNotInitialize = "Could not initialize Google sign-in.";
inline constexpr const char* kGoogleUnavailable = "Google sign-in is not available right now.";
inline constexpr const char* kGoogleUnreadable = "The Google sign-in response could not be read.";
inline constexpr const char* kBrowserNotOpened = "The system browser could not be opened.";
inline constexpr const char* kGoogleExpired = "The Google sign-in request expired. Please try again.";
inline constexpr const char* kGoogleNotCompleted = "Google sign-in could not be completed.";
inline constexpr const char* kGoogleTimedOut =
    "Google sign-in timed out. Return to the app and try again.";
inline constexpr const char* kGoogleNotTransferred =
    "The Google session could not be transferred to the app.";
inline constexpr const char* kGoogleNotOpened = "The Google session could not be opened in the app.";

inline constexpr int kGooglePollRounds = 200;
inline constexpr std::chrono::nanoseconds kGooglePollInterval = std::chrono::milliseconds(1500);

// The wait before each status request; tests pass their own clock.
using PollWait = std::function<void(std::chrono::nanoseconds)>;
void sleep_wait(std::chrono::nanoseconds duration);

// Runs one Google sign-in for the calling window. The URL opener comes from
// app.service<platform::UrlOpener>(); only an https authorisation address is
// opened. Writes the window's cookies and the keychain e-mail (with an empty
// password); never the account status. Throws CommandError with one of the
// sentences above (or kServiceUrlInvalid).
SignInResult google_sign_in(shell::App& app, const platform::WindowPtr& window,
                            const PollWait& wait = sleep_wait);

}  // namespace tl::session
