// Password sign-in: fills in the service's website login form with a
// private cookie jar and takes the session it starts over into the webview.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::session {

inline constexpr const char* kLoginPath = "login.php";

inline constexpr const char* kSignedIn = "Signed in successfully.";
inline constexpr const char* kWrongCredentials = "The email or password is not correct.";
inline constexpr const char* kUnreachable = "Tessolume could not be reached. Check your connection.";
inline constexpr const char* kSignInUnavailable = "The Tessolume sign-in service is unavailable.";
inline constexpr const char* kSignInUnreadable = "The sign-in response could not be read.";
inline constexpr const char* kNoToken = "The secure sign-in token could not be obtained.";
inline constexpr const char* kPostFailed = "The sign-in request could not be completed.";
inline constexpr const char* kUnexpectedResponse =
    "The Tessolume sign-in service returned an unexpected response.";
inline constexpr const char* kServiceUrlInvalid = "The Tessolume URL is invalid.";
inline constexpr const char* kSessionNotTransferred =
    "The authenticated session could not be transferred.";
inline constexpr const char* kSessionNotOpened =
    "The authenticated session could not be opened in the app.";

// The answer of sign_in and google_sign_in.
struct SignInResult {
  bool authenticated = false;
  std::string message;
};

nlohmann::ordered_json sign_in_result_json(const SignInResult& result);

// The anti-forgery token of a website form page: the text after the first
// `name="csrf_token" value="` up to the next double quote, unchanged (an
// empty value is a token); nothing without the marker or the closing quote.
std::optional<std::string> csrf_token(std::string_view page);

// The project registry reconciliation that a successful password sign-in
// awaits. The projects subsystem provides it at start-up with
// app.provide<PostSignInReconciliation>(...); it answers an error sentence,
// or nothing on success.
struct PostSignInReconciliation {
  std::function<std::optional<std::string>(shell::App&, const platform::WindowPtr&)> run;
};

// Signs in with the typed e-mail (trimmed) and password (as typed). A
// refused password gives authenticated false; every other failure throws
// CommandError with one of the sentences above.
SignInResult sign_in(shell::App& app, const platform::WindowPtr& window, const std::string& email,
                     const std::string& password);

}  // namespace tl::session
