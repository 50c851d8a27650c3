// The website's public forms, driven the way a browser would: registration
// ("register.php") and the password-reset request ("forgot-password.php").
// Each call fetches the form page with a cookie jar of its own, lifts the
// anti-forgery token, posts the form with the cookies the page set, and reads
// the outcome from the words of the page that comes back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.h"

namespace tl::account {

inline constexpr const char* kRegisterPage = "register.php";
inline constexpr const char* kForgotPasswordPage = "forgot-password.php";

// What the reply page says when the website accepted the form.
inline constexpr const char* kResetMarker =
    "If an active account uses that email, a reset link has been created.";
inline constexpr const char* kResetSent =
    "If an active account uses that email, a reset link has been sent.";
inline constexpr const char* kAccountCreated = "Account created. Check your email to verify it.";

// Local refusals.
inline constexpr const char* kEnterValidEmail = "Enter a valid email address.";
inline constexpr const char* kAcceptTerms = "You must accept the terms and privacy notice.";
inline constexpr const char* kPasswordTooShort = "Use at least 12 characters for your password.";
inline constexpr std::size_t kMinimumPasswordCharacters = 12;

// Failures of the exchange.
inline constexpr const char* kCouldNotInitialize = "Could not initialize the account connection.";
inline constexpr const char* kUnreachable = "Tessolume could not be reached. Check your connection.";
inline constexpr const char* kResetFormUnreadable = "The reset form could not be read.";
inline constexpr const char* kRegistrationFormUnreadable = "The registration form could not be read.";
inline constexpr const char* kResetTokenMissing = "The secure reset token could not be obtained.";
inline constexpr const char* kRegistrationTokenMissing =
    "The secure registration token could not be obtained.";
inline constexpr const char* kResetNotCompleted = "The reset request could not be completed.";
inline constexpr const char* kAccountNotCreated = "The account could not be created.";
inline constexpr const char* kResetResponseUnreadable = "The reset response could not be read.";
inline constexpr const char* kRegistrationResponseUnreadable =
    "The registration response could not be read.";

// The website's refusal sentences, searched in this order.
inline constexpr std::array<const char*, 8> KNOWN_FORM_ERRORS = {
    "Too many requests. Please wait before trying again.",
    "Too many account requests. Please wait before trying again.",
    "Your session expired. Please try again.",
    "Enter a valid email address.",
    "You must accept the terms and privacy notice.",
    "An account with this email already exists.",
    "The account could not be created.",
    "This invitation is invalid or has expired.",
};

// The reply of both commands. Local and website refusals are replies with
// `success` false; failing to reach or read the website throws CommandError.
struct AccountActionResult {
  bool success = false;
  std::string message;
};

// {"success", "message"} in that order.
nlohmann::ordered_json account_action_json(const AccountActionResult& result);

// The website's refusal sentence in a reply page: the first entry of
// KNOWN_FORM_ERRORS (in table order) that the text contains, else the first
// "Use at least … characters for your password." sentence taken verbatim,
// else nothing.
std::optional<std::string> account_form_error(std::string_view page);

// `reference` (a Location header) made absolute against `current`: the RFC
// 3986 forms a Location takes; dot segments are left to the server. Nothing
// when `current` does not parse or has no host.
std::optional<std::string> absolute_reference(const std::string& current, const std::string& reference);

// 301, 302, 303, 307 and 308.
bool is_redirect_status(int status);

// Where a redirect answered by the website may lead: the absolute address of
// `location` (resolved against `current`) when it is an https address on the
// service host and port; nothing otherwise, so that a redirect never carries
// the form, or the cookies of this exchange, to another place.
std::optional<std::string> service_redirect_target(const shell::AppConfig& config,
                                                   const std::string& current,
                                                   const std::string& location);

// The registration form's fields as the page sends them.
struct Registration {
  std::string first_name;
  std::string last_name;
  std::string email;
  std::string password;
  bool terms = false;
};

AccountActionResult request_password_reset(shell::App& app, const std::string& email);
AccountActionResult create_account(shell::App& app, const Registration& registration);

}  // namespace tl::account
