// The member profile and password on the service's account endpoint
// ("desktop-app/account.php"): reading, updating and changing the password
// with the member's cookies from the calling page's webview.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::account {

inline constexpr const char* kAccountEndpoint = "desktop-app/account.php";

inline constexpr const char* kAccountConnection = "Could not initialize the account connection.";
inline constexpr const char* kAccountUnreachable = "The account service could not be reached.";
inline constexpr const char* kAccountInvalidResponse = "The account service returned an invalid response.";
inline constexpr const char* kAccountNotLoaded = "The account could not be loaded.";
inline constexpr const char* kAccountNotUpdated = "The account could not be updated.";
inline constexpr const char* kPasswordNotChanged = "The password could not be changed.";

// The member profile, exactly these seven members.
struct MemberAccount {
  std::string first_name;
  std::string last_name;
  std::string company;
  std::string email;
  std::string forum_nickname;
  bool forum_nickname_locked = false;
  std::uint32_t minimum_password_length = 0;
};

// The reply to a profile update.
struct MemberAccountUpdate {
  std::string message;
  MemberAccount account;
};

// Readers of the service's replies: nothing when a required member is
// missing, null, repeated or of another type; other members are ignored.
std::optional<MemberAccount> read_member_account(std::string_view body);
std::optional<MemberAccount> member_account_from_json(const nlohmann::json& object);
std::optional<MemberAccountUpdate> read_member_account_update(std::string_view body);
// MessageResponse: its `message`.
std::optional<std::string> read_message_response(std::string_view body);
// ServiceError: its `error`.
std::optional<std::string> read_service_error(std::string_view body);

// {firstName, lastName, company, email, forumNickname, forumNicknameLocked,
// minimumPasswordLength} in that order.
nlohmann::ordered_json member_account_json(const MemberAccount& account);
// {message, account} in that order.
nlohmann::ordered_json member_account_update_json(const MemberAccountUpdate& update);

// The POST bodies: compact JSON with the keys sorted, values as given.
std::string profile_update_body(const std::string& first_name, const std::string& last_name,
                                const std::string& company, const std::string& forum_nickname);
std::string password_change_body(const std::string& current_password, const std::string& new_password,
                                 const std::string& password_confirmation);

// The commands. Each throws CommandError with its sentence.
MemberAccount get_member_account(shell::App& app, const platform::WindowPtr& window);
// Also sets the account status name from the reply's names (left as it is
// when the application state is poisoned).
MemberAccountUpdate update_member_account(shell::App& app, const platform::WindowPtr& window,
                                          const std::string& first_name, const std::string& last_name,
                                          const std::string& company, const std::string& forum_nickname);
std::string change_member_password(shell::App& app, const platform::WindowPtr& window,
                                   const std::string& current_password, const std::string& new_password,
                                   const std::string& password_confirmation);

}  // namespace tl::account
