/*
 * Reads and changes the member's profile and password by exchanging small JSON documents with one
 * endpoint. Each command builds a body (or none, for reading), passes it to account_request and
 * gives the returned text to the strict reader for the reply it expects. An unreadable 2xx reply
 * becomes the invalid-response sentence, while a refusal prefers the service's own text. A profile
 * update also writes to the shared application state, after its reply has been read in full.
 */
#include "account/member_account.h"

#include <limits>
#include <variant>

#include "projects/service_request.h"
#include "shell/account_status.h"
#include "shell/commands.h"
#include "shell/keychain.h"
#include "shell/strict_json.h"

namespace tl::account {
namespace {

using nlohmann::json;

// Leaves `out` untouched on failure. Negative numbers, fractions and strings are refused by the
// type test, and 4294967296 by the range test, which keeps the narrowing cast from wrapping it to
// 0.
bool read_u32(const json& value, std::uint32_t& out) {
  if (!value.is_number_unsigned()) return false;
  auto number = value.get<std::uint64_t>();
  if (number > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(number);
  return true;
}

MemberAccount member_account_from(const shell::StrictObject& o) {
  MemberAccount account;
  account.first_name = o.text("firstName");
  account.last_name = o.text("lastName");
  account.company = o.text("company");
  account.email = o.text("email");
  account.forum_nickname = o.text("forumNickname");
  account.forum_nickname_locked = o.boolean("forumNicknameLocked");
  // A failed conversion is raised as a StrictReadError like those of the other members, so it
  // fails the reading of the whole account.
  if (!read_u32(o.value("minimumPasswordLength"), account.minimum_password_length))
    throw shell::StrictReadError("minimumPasswordLength");
  return account;
}

// One request to the account endpoint; the 2xx body, or throws the
// command's sentence (`fallback` for a refusal without a ServiceError).
std::string account_request(shell::App& app, const platform::WindowPtr& window,
                            const std::optional<std::string>& post_body, const char* fallback) {
  // Client and cookie are settled before the request is filled in, so a member without a usable
  // cookie gets that sentence and nothing is sent.
  auto client = projects::member_http_client(app);
  if (!client) throw shell::CommandError(kAccountConnection);
  auto cookie = projects::member_cookie_header(app, window);
  if (!cookie) throw shell::CommandError(cookie.error());
  projects::MemberRequest request;
  // The optional body decides the method: present means POST, even when its text is empty.
  request.method = post_body ? "POST" : "GET";
  request.path = kAccountEndpoint;
  request.cookie = *cookie;
  request.json_body = post_body;
  auto sent = projects::send_member_request(app, *client, request);
  if (std::holds_alternative<projects::MemberRequestFailure>(sent))
    throw shell::CommandError(kAccountUnreachable);
  auto& reply = std::get<projects::MemberReply>(sent);
  if (reply.status >= 200 && reply.status <= 299) {
    if (!reply.body) throw shell::CommandError(kAccountInvalidResponse);
    // Returned as text because the callers expect different shapes; each applies its own reader.
    return *reply.body;
  }
  // Three cases end here: a readable ServiceError gives its own sentence, while a missing body and
  // an unreadable one both give the caller's fallback.
  if (reply.body)
    if (auto error = read_service_error(*reply.body)) throw shell::CommandError(*error);
  throw shell::CommandError(fallback);
}

}  // namespace

std::optional<MemberAccount> read_member_account(std::string_view body) {
  return shell::read_strict_object<MemberAccount>(body, member_account_from);
}

std::optional<MemberAccount> member_account_from_json(const json& object) {
  // Anything but an object is turned away before it is serialised. The trip through text lets a
  // nested account obey the same rules as one that is the entire reply.
  if (!object.is_object()) return std::nullopt;
  return read_member_account(object.dump());
}

std::optional<MemberAccountUpdate> read_member_account_update(std::string_view body) {
  auto update = shell::read_strict_object<MemberAccountUpdate>(body, [](const shell::StrictObject& o) {
    MemberAccountUpdate u;
    u.message = o.text("message");
    auto account = member_account_from_json(o.value("account"));
    // The inner reader reports failure as an empty optional, which must be raised again here;
    // otherwise the update would carry an account that was never read.
    if (!account) throw shell::StrictReadError("account");
    u.account = *account;
    return u;
  });
  return update;
}

std::optional<std::string> read_message_response(std::string_view body) {
  return shell::read_strict_object<std::string>(
      body, [](const shell::StrictObject& o) { return o.text("message"); });
}

// Also used by the forum's error handling. An empty result means the body is no ServiceError,
// which leaves the choice of sentence to the caller.
std::optional<std::string> read_service_error(std::string_view body) {
  return shell::read_strict_object<std::string>(body,
                                                [](const shell::StrictObject& o) { return o.text("error"); });
}

nlohmann::ordered_json member_account_json(const MemberAccount& account) {
  nlohmann::ordered_json j;
  j["firstName"] = account.first_name;
  j["lastName"] = account.last_name;
  j["company"] = account.company;
  j["email"] = account.email;
  j["forumNickname"] = account.forum_nickname;
  j["forumNicknameLocked"] = account.forum_nickname_locked;
  j["minimumPasswordLength"] = account.minimum_password_length;
  return j;
}

nlohmann::ordered_json member_account_update_json(const MemberAccountUpdate& update) {
  nlohmann::ordered_json j;
  j["message"] = update.message;
  j["account"] = member_account_json(update.account);
  return j;
}

std::string profile_update_body(const std::string& first_name, const std::string& last_name,
                                const std::string& company, const std::string& forum_nickname) {
  // A plain json keeps its keys sorted.
  return json{{"action", "update_profile"},
              {"company", company},
              {"firstName", first_name},
              {"forumNickname", forum_nickname},
              {"lastName", last_name}}
      .dump();
}

std::string password_change_body(const std::string& current_password, const std::string& new_password,
                                 const std::string& password_confirmation) {
  // The three passwords travel as given. Whether the new one matches its confirmation or is long
  // enough is not tested here; the service's refusal arrives through account_request.
  return json{{"action", "change_password"},
              {"currentPassword", current_password},
              {"newPassword", new_password},
              {"passwordConfirmation", password_confirmation}}
      .dump();
}

MemberAccount get_member_account(shell::App& app, const platform::WindowPtr& window) {
  // The reply text is a temporary that lives until the end of this statement, long enough for the
  // reader's string_view; the account read from it holds its own strings.
  auto account = read_member_account(account_request(app, window, std::nullopt, kAccountNotLoaded));
  if (!account) throw shell::CommandError(kAccountInvalidResponse);
  return *account;
}

MemberAccountUpdate update_member_account(shell::App& app, const platform::WindowPtr& window,
                                          const std::string& first_name, const std::string& last_name,
                                          const std::string& company, const std::string& forum_nickname) {
  auto update = read_member_account_update(account_request(
      app, window, profile_update_body(first_name, last_name, company, forum_nickname), kAccountNotUpdated));
  if (!update) throw shell::CommandError(kAccountInvalidResponse);
  // Reached only after the reply was read, so a refused or unreadable update leaves the displayed
  // name alone. The trim covers missing parts: Ada with an empty last name gives "Ada " and then
  // Ada, and two empty names give an empty text. The lock is released when the if statement ends.
  if (auto lock = app.state<shell::AppState>().lock())
    (*lock)->name =
        shell::trim_unicode_white_space(update->account.first_name + " " + update->account.last_name);
  return *update;
}

std::string change_member_password(shell::App& app, const platform::WindowPtr& window,
                                   const std::string& current_password, const std::string& new_password,
                                   const std::string& password_confirmation) {
  auto message = read_message_response(account_request(
      app, window, password_change_body(current_password, new_password, password_confirmation),
      kPasswordNotChanged));
  // Concerns the reply alone: the service had already answered with a 2xx status when this
  // sentence is thrown.
  if (!message) throw shell::CommandError(kAccountInvalidResponse);
  return *message;
}

}  // namespace tl::account
