#include "account/member_account.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "account/register.h"
#include "platform/http.h"
#include "service_process.h"
#include "session/stand_in.h"
#include "shell/account_status.h"
#include "shell/commands.h"

namespace tl::account {
namespace {

using nlohmann::json;
using tl::testing::logged_header;
using tl::testing::make_cookie;
using tl::testing::SessionApp;
using tl::testing::StandIn;

// The keys stand in the order in which the record writes them, not sorted, because the tests
// compare whole dumps with this text. Moving a key here breaks those comparisons.
constexpr const char* kProfile =
    R"({"firstName":"Ada","lastName":"Lovelace","company":"","email":"ada@example.test",)"
    R"("forumNickname":"","forumNicknameLocked":false,"minimumPasswordLength":12})";

// ---- the records -------------------------------------------------------------------

TEST(MemberAccountRecordTest, AllSevenMembersRequiredOthersIgnored) {
  // The value is parsed as JSON before it replaces the member, so "-1" becomes a number while
  // "\"true\"" stays a string. That lets one helper produce wrong types as well as wrong ranges.
  auto with = [](const std::string& key, const std::string& value) {
    json j = json::parse(kProfile);
    j[key] = json::parse(value);
    return j.dump();
  };
  auto without = [](const std::string& key) {
    json j = json::parse(kProfile);
    j.erase(key);
    return j.dump();
  };
  // One bad member fails the whole record; no default is filled in. 4294967296 is 2^32, one past
  // the largest unsigned 32-bit value. The doubled firstName is spliced into the raw text just
  // after the opening brace, because a json object could not hold the same key twice.
  const std::pair<const char*, std::string> invalid[] = {
      {"no minimum", without("minimumPasswordLength")},
      {"negative minimum", with("minimumPasswordLength", "-1")},
      {"fractional minimum", with("minimumPasswordLength", "12.5")},
      {"minimum beyond 32 bits", with("minimumPasswordLength", "4294967296")},
      {"null company", with("company", "null")},
      {"numeric nickname", with("forumNickname", "7")},
      {"text for the lock", with("forumNicknameLocked", "\"true\"")},
      {"no e-mail", without("email")},
      {"a member given twice", std::string(kProfile).insert(1, R"("firstName":"Eve",)")},
      {"an array", "[]"},
      {"text after the object", std::string(kProfile) + "x"},
  };
  for (const auto& [what, body] : invalid) EXPECT_FALSE(read_member_account(body)) << what;

  // An unknown member is tolerated on input, even when its value is an object, so a service that
  // adds fields does not break the reader.
  auto read = read_member_account(with("plan", R"({"tier":"pro"})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(member_account_json(*read).dump(), kProfile) << "extra keys never reach the page";
  // 4294967295 is 2^32 - 1, the upper bound that is still accepted, next to the rejected value in
  // the table above.
  EXPECT_EQ(read_member_account(with("minimumPasswordLength", "4294967295"))->minimum_password_length,
            4294967295u);

  // The same rule one level up: the unknown "extra" is dropped, and the output puts message before
  // account.
  auto update = read_member_account_update(std::string(R"({"message":"Saved.","extra":1,"account":)") +
                                           kProfile + "}");
  ASSERT_TRUE(update);
  EXPECT_EQ(member_account_update_json(*update).dump(), std::string(R"({"message":"Saved.","account":)") +
                                                            kProfile + "}");
  // Both members are required, and the nested account has to be complete by the same rules as a
  // bare profile: one with firstName alone fails the whole update.
  EXPECT_FALSE(read_member_account_update(R"({"message":"Saved."})"));
  EXPECT_FALSE(read_member_account_update(R"({"message":"Saved.","account":{"firstName":"Ada"}})"));
  EXPECT_FALSE(read_member_account_update(std::string(R"({"account":)") + kProfile + "}"));
  // An empty message is a value, not a failure. Callers have to test whether the optional is set,
  // not whether the text is empty, while null counts as missing.
  EXPECT_EQ(read_message_response(R"({"message":""})"), "");
  EXPECT_FALSE(read_message_response(R"({"message":null})"));
  EXPECT_EQ(read_service_error(R"({"error":"No.","code":5})"), "No.");
  EXPECT_FALSE(read_service_error("<html>401</html>"));
}

TEST(MemberAccountRecordTest, BodiesAreCompactSortedAndUntouched) {
  // Keys come out sorted by name, whatever the parameter order: company goes before firstName
  // although it is the third argument. Blanks and empty strings are kept, non-ASCII text stays as
  // UTF-8 and only the quotes are escaped.
  EXPECT_EQ(profile_update_body(" Ada ", "", "Ünïcode & Co", "\"nick\""),
            R"({"action":"update_profile","company":"Ünïcode & Co","firstName":" Ada ",)"
            R"("forumNickname":"\"nick\"","lastName":""})");
  // The blanks around the new password survive, and a confirmation that differs from it is still
  // written as given. The builder does not compare the two.
  EXPECT_EQ(password_change_body("old", " new ", "new"),
            R"({"action":"change_password","currentPassword":"old","newPassword":" new ",)"
            R"("passwordConfirmation":"new"})");
}

// ---- the commands against the stand-in service -----------------------------------------

class MemberAccountTest : public ::testing::Test {
 protected:
  // The reset comes first because it returns the demo account whose e-mail the session is seeded
  // for. The cookie then goes into the shell's jar, where the commands find it.
  void SetUp() override {
    demo_ = service_.reset();
    cookie_ = service_.seed_session(demo_["email"]);
    session_.shell.cookies.cookies.push_back(make_cookie("tessolume_session", cookie_, "localhost"));
  }

  // The command's answer through the registered table: ("ok", value) or
  // ("error", sentence).
  std::pair<bool, nlohmann::ordered_json> call(const std::string& name, const json& args = json::object()) {
    // Built on the first call and kept for the later ones, since registration does not depend on
    // the test. The application and the window are passed per call, so no test state stays in the
    // table.
    static shell::CommandTable table = [] {
      shell::CommandTable t;
      register_commands(t);
      return t;
    }();
    // The name has to be one that register_commands adds, because the result of find is
    // dereferenced directly.
    auto answer = shell::run_command(*table.find(name), app_, session_.main, args);
    if (answer.ok) return {true, answer.value};
    return {false, answer.error};
  }

  // The default names equal those in kProfile; company and nickname are sent as empty strings, not
  // left out.
  static json update_args(const std::string& first = "Ada", const std::string& last = "Lovelace") {
    return {{"firstName", first}, {"lastName", last}, {"company", ""}, {"forumNickname", ""}};
  }

  // The new password also serves as its confirmation, so a refusal in these tests cannot come from
  // a mismatch.
  static json password_args(const std::string& current, const std::string& fresh) {
    return {{"currentPassword", current}, {"newPassword", fresh}, {"passwordConfirmation", fresh}};
  }

  // Replaces the service's answer on the account endpoint whatever the method, so the same helper
  // serves the GET and both kinds of POST.
  void script(int status, const std::string& body) {
    service_.script({{"path", kAccountEndpoint}, {"status", status}, {"body", body}});
  }

  // The service outlives the single test, while session_ is built anew for each one. app_ refers
  // into session_ and therefore has to be declared after it.
  StandIn& service_ = StandIn::shared();
  SessionApp session_;
  shell::App& app_ = session_.app;
  json demo_;
  std::string cookie_;
};

TEST_F(MemberAccountTest, RequestsCarryTheMemberHeadersAndExactBodies) {
  auto [ok, profile] = call("get_member_account");
  ASSERT_TRUE(ok) << profile;
  EXPECT_EQ(profile["email"], demo_["email"]);
  EXPECT_EQ(profile["minimumPasswordLength"], 12);

  // The blanks around Grace are deliberate: the body check below expects them unchanged on the
  // wire, while the status name expects them gone.
  json args = update_args("  Grace ", "Hopper");
  args["company"] = "Navy";
  args["forumNickname"] = "Amazing";
  auto [updated, reply] = call("update_member_account", args);
  ASSERT_TRUE(updated) << reply;
  EXPECT_EQ(reply["account"]["forumNickname"], "Amazing");
  // Setting a nickname locks it, and the lock is already visible in the reply to the same update.
  EXPECT_TRUE(reply["account"]["forumNicknameLocked"].get<bool>());

  // The log keeps the order of arrival, so entry 0 is the read and entry 1 the update. The exact
  // size also rules out extra requests, such as a second read after the update.
  auto log = service_.requests(kAccountEndpoint);
  ASSERT_EQ(log.size(), 2u);
  for (const auto& request : log) {
    EXPECT_EQ(logged_header(request, "User-Agent"), "Tessolume Desktop/1.0.5");
    EXPECT_EQ(logged_header(request, "Cookie"), "tessolume_session=" + cookie_);
    EXPECT_EQ(logged_header(request, "X-Tessolume-Desktop"), "1");
  }
  EXPECT_EQ(log[0]["method"], "GET");
  EXPECT_EQ(log[0]["bodyBase64"], "");
  EXPECT_EQ(log[1]["method"], "POST");
  EXPECT_EQ(logged_header(log[1], "Content-Type"), "application/json");
  EXPECT_EQ(log[1]["bodyText"], R"({"action":"update_profile","company":"Navy","firstName":"  Grace ",)"
                                R"("forumNickname":"Amazing","lastName":"Hopper"})");
  // The status name is the reply's names (the service trimmed them).
  EXPECT_EQ(session_.status().name, "Grace Hopper");
}

TEST_F(MemberAccountTest, TheStatusNameFollowsTheReplyTrimmedOnlyAtTheEnds) {
  // Starts from the full profile because an account with a missing member would be refused before
  // the status name is touched.
  auto reply_with = [](const std::string& first, const std::string& last) {
    json account = json::parse(kProfile);
    account["firstName"] = first;
    account["lastName"] = last;
    return json{{"message", "ok"}, {"account", account}}.dump();
  };
  // The names are joined with one blank and then trimmed as a whole: " Ada " and "Lovelace " give
  // " Ada  Lovelace ", which becomes "Ada  Lovelace" with both inner blanks kept. Two empty names
  // leave a lone blank, which trims to nothing.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {" Ada ", "Lovelace ", "Ada  Lovelace"},
      {"", "", ""},
      {"Someone", "Else", "Someone Else"},
  };
  for (const auto& [first, last, name] : cases) {
    script(200, reply_with(first, last));
    // The arguments differ from the scripted reply on purpose, so a status name taken from the
    // request would fail here.
    auto [ok, reply] = call("update_member_account", update_args("Sent", "Names"));
    ASSERT_TRUE(ok) << reply;
    EXPECT_EQ(session_.status().name, name);
  }

  // A poisoned state keeps its name; the update still answers.
  app_.state<shell::AppState>().lock()->poison();
  script(200, reply_with("After", "Poison"));
  auto [ok, reply] = call("update_member_account", update_args());
  EXPECT_TRUE(ok);
  EXPECT_EQ(reply["account"]["firstName"], "After");
  // The update does not clear the poison either; it leaves the state as it found it.
  EXPECT_TRUE(app_.state<shell::AppState>().poisoned());
}

TEST_F(MemberAccountTest, FailureSentences) {
  const json password = password_args("old password", "new password 123");
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string command;
    json args;
    std::string sentence;
  };
  // Captures by copy, because status and body are parameters that are gone by the time prepare
  // runs in the loop.
  auto scripted = [this](int status, std::string body) { return [=, this] { script(status, body); }; };
  json no_minimum = json::parse(kProfile);
  no_minimum.erase("minimumPasswordLength");
  // The error text of a refusal is shown if the body holds one; otherwise the sentence depends on
  // the command. A 2xx whose body cannot be read gives the same invalid-response sentence for each
  // command, and a dropped connection has its own. The last case scripts nothing, so the service
  // itself judges "old password" and refuses it.
  const Case cases[] = {
      {"a 401 with a ServiceError", scripted(401, R"({"error":"Your session ended."})"), "get_member_account",
       json::object(), "Your session ended."},
      {"a 401 page, get", scripted(401, "<html>no</html>"), "get_member_account", json::object(),
       kAccountNotLoaded},
      {"a 500 page, update", scripted(500, "<html>no</html>"), "update_member_account", update_args(),
       kAccountNotUpdated},
      {"a 422 without error text, password", scripted(422, R"({"message":"x"})"), "change_member_password",
       password, kPasswordNotChanged},
      {"a 2xx without the minimum", scripted(200, no_minimum.dump()), "get_member_account", json::object(),
       kAccountInvalidResponse},
      {"a 2xx that is not JSON", scripted(201, "saved"), "change_member_password", password,
       kAccountInvalidResponse},
      {"a 2xx update without its account", scripted(200, R"({"message":"x"})"), "update_member_account",
       update_args(), kAccountInvalidResponse},
      {"the connection dropped",
       [this] { service_.script({{"path", kAccountEndpoint}, {"drop", true}}); }, "get_member_account",
       json::object(), kAccountUnreachable},
      {"the service's own refusal", [] {}, "change_member_password", password,
       "The current password is not correct."},
  };
  for (const auto& c : cases) {
    c.prepare();
    auto [ok, answer] = call(c.command, c.args);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(answer, c.sentence) << c.what;
  }
  EXPECT_EQ(session_.status().name, "") << "a failed update changes nothing";
}

TEST_F(MemberAccountTest, WithoutCookiesNothingIsSent) {
  // Undoes the sign-in of SetUp. The three commands then have to answer with the same sentence.
  session_.shell.cookies.cookies.clear();
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"get_member_account", json::object()},
           {"update_member_account", update_args()},
           {"change_member_password", password_args("a", "b")}}) {
    auto [ok, answer] = call(name, args);
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, "Sign in again to manage your account.") << name;
  }
  // Shows that the refusal came from the application: a request turned down by the service would
  // still appear in this log.
  EXPECT_TRUE(service_.requests(kAccountEndpoint).empty());
}

TEST_F(MemberAccountTest, APasswordChangeAnswersTheServiceMessage) {
  // Runs against the service itself, so the current password has to be the demo account's real
  // one. The new one has sixteen characters, above the minimum of twelve.
  auto [ok, answer] = call("change_member_password", password_args(demo_["password"], "sixteen chars ok"));
  ASSERT_TRUE(ok) << answer;
  EXPECT_TRUE(answer.is_string());
  EXPECT_FALSE(answer.get<std::string>().empty());
  // An empty message in a 200 reply is still success and is passed on as an empty string, not
  // replaced by a sentence.
  script(200, R"({"message":""})");
  auto [empty_ok, empty] = call("change_member_password", password_args("sixteen chars ok", "another password"));
  EXPECT_TRUE(empty_ok);
  EXPECT_EQ(empty, "");
}

// A redirect is a refusal like any other status: the hand-set Cookie header
// never reaches the address it names.
TEST_F(MemberAccountTest, ARedirectIsNotFollowed) {
  // A writable array, since mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/tl-account-second-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  int pid = -1;
  const int port = tl::testing::start_service_process(folder, {}, pid);
  const std::string second = "https://localhost:" + std::to_string(port) + "/";

  // The control client needs the test authority's certificate to speak https to the second
  // listener.
  platform::HttpClientOptions options;
  options.trusted_ca_files = {tl::testing::service_certificates() + "/ca.pem"};
  auto control = platform::make_http_client(options);
  // Polls until the listener answers, with up to 100 pauses of 50 ms, about five seconds in all.
  // Giving up returns null, which is neither an array nor equal to an empty one, so a dead
  // listener fails both checks below.
  auto second_log = [&]() -> json {
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto result = control->send(platform::HttpRequest::get(second + "__control/requests?path=" +
                                                             kAccountEndpoint));
      if (result && result.response->status == 200) return json::parse(result.response->body)["requests"];
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  };
  // Has to come before the command: an empty log later means something only if the listener was
  // already up.
  ASSERT_TRUE(second_log().is_array()) << "the second listener answers";

  service_.script({{"path", kAccountEndpoint},
                   {"status", 302},
                   {"headers", {{"Location", second + kAccountEndpoint}}},
                   {"body", ""}});
  auto [ok, answer] = call("get_member_account");
  EXPECT_FALSE(ok);
  EXPECT_EQ(answer, kAccountNotLoaded);
  // The control path used for asking is not counted, as the query is limited to the account
  // endpoint.
  EXPECT_EQ(second_log(), json::array());

  // The process is stopped before its folder is removed, so it is not still using the files.
  tl::testing::stop_service_process(pid);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tl::account
