// Session resume against the stand-in service.
#include "session/resume.h"

#include <gtest/gtest.h>

#include "session/register.h"
#include "shell/commands.h"
#include "shell/cookies.h"
#include "shell/keychain.h"
#include "stand_in.h"

namespace tl::session {
namespace {

using tl::testing::Json;
using tl::testing::logged_header;
using tl::testing::make_cookie;
using tl::testing::SessionApp;
using tl::testing::StandIn;

class ResumeSession : public ::testing::Test {
 protected:
  // The reset returns the demo account, whose address the tests use to seed sessions and to check
  // the record.
  void SetUp() override { demo = service.reset(); }

  // Creates the session directly in the service, without a sign-in, and puts its cookie into the
  // fake webview store under the host the service runs on. Call it after the reset in SetUp, which
  // would discard the session.
  void give_session() {
    cookie = service.seed_session(demo["email"]);
    t.shell.cookies.cookies.push_back(make_cookie("tessolume_session", cookie, "localhost"));
  }
  // The verdict, or the error sentence.
  std::string resume() { return resume_on(t); }
  // Folds both outcomes into one text, so a test can compare a verdict and an error in the same
  // way. It takes the app as an argument because one test resumes on a second app.
  static std::string resume_on(SessionApp& app) {
    try {
      ResumeResult r = resume_session(app.app, app.main);
      return resume_result_json(r).dump();
    } catch (const shell::CommandError& e) {
      return e.what();
    }
  }
  // Fills the record with another account, so that a test can tell whether a failed resume touched
  // it.
  void sign_in_earlier() {
    auto lock = t.app.state<shell::AppState>().lock();
    (*lock)->signed_in = true;
    (*lock)->email = "earlier@example.test";
  }

  StandIn& service = StandIn::shared();
  SessionApp t;
  Json demo;
  std::string cookie;
  const std::string refused = R"({"onlineAuthenticated":false,"message":"Sign in to continue."})";
};

TEST_F(ResumeSession, AValidSessionFillsTheRecord) {
  give_session();
  // A second cookie for the same host shows that the whole set is sent, in store order and joined
  // with "; ".
  t.shell.cookies.cookies.push_back(make_cookie("second", "2", "localhost"));
  {
    // A resume must not overwrite the engine fields, so they get recognisable values first. The
    // lock has to end before the resume takes it.
    auto lock = t.app.state<shell::AppState>().lock();
    (*lock)->local_engine_available = true;
    (*lock)->local_engine_version = "probe";
  }
  EXPECT_EQ(resume(), R"({"onlineAuthenticated":true,"message":"Session restored securely."})");
  shell::AccountStatus status = t.status();
  EXPECT_TRUE(status.signed_in);
  EXPECT_EQ(status.email, demo["email"]);
  EXPECT_EQ(status.name, "Demo Designer");
  EXPECT_EQ(status.role, "member");
  ASSERT_TRUE(status.last_validated_at);
  // The form YYYY-MM-DDTHH:MM:SSZ has 10 + 1 + 8 + 1 = 20 characters.
  EXPECT_EQ(status.last_validated_at->size(), 20u);  // the service's ISO 8601 text
  EXPECT_EQ(status.device_id, shell::device_id());
  EXPECT_TRUE(status.local_engine_available);
  EXPECT_EQ(status.local_engine_version, "probe");

  auto logged = service.requests("desktop-app/session.php");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged_header(logged[0], "Cookie"), "tessolume_session=" + cookie + "; second=2");
  EXPECT_EQ(logged_header(logged[0], "User-Agent"), "Tessolume Desktop/1.0.5");
  EXPECT_EQ(logged_header(logged[0], "X-Tessolume-Desktop"), "");
  EXPECT_EQ(logged[0]["bodyBase64"], "");
}

TEST_F(ResumeSession, WithoutACookieNothingIsSent) {
  // The name is right but the host is not, so the cookie does not count as a session for this
  // service and the answer comes without a request.
  t.shell.cookies.cookies.push_back(make_cookie("tessolume_session", "x", "elsewhere.test"));
  EXPECT_EQ(resume(), refused);
  EXPECT_TRUE(service.requests("desktop-app/session.php").empty());
  EXPECT_FALSE(t.status().signed_in);
}

TEST_F(ResumeSession, TheCommandAnswersTheVerdictWithItsKeysInOrder) {
  shell::CommandTable table;
  register_commands(table);
  const shell::CommandSpec* spec = table.find("resume_session");
  ASSERT_TRUE(spec);
  // Unlike the commands of the local commands test, this one is registered for the async thread.
  EXPECT_EQ(spec->thread, shell::CommandThread::async);
  platform::BridgeAnswer answer = shell::run_command(*spec, t.app, t.main, Json::object());
  ASSERT_TRUE(answer.ok) << answer.error;
  // Being refused is a normal verdict: the command answers ok and the page reads the result from
  // the value.
  EXPECT_EQ(answer.value.dump(), refused);
  give_session();
  answer = shell::run_command(*spec, t.app, t.main, Json::object());
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value.dump(), R"({"onlineAuthenticated":true,"message":"Session restored securely."})");
}

TEST_F(ResumeSession, RefusalsAndRedirectsLeaveTheRecordAlone) {
  struct Case {
    const char* what;
    Json script;  // null: the real endpoint
  } cases[] = {
      {"an unknown session: 401", nullptr},
      {"a redirect to the login page",
       {{"path", "desktop-app/session.php"}, {"status", 302}, {"headers", {{"Location", "/login.php"}}}}},
      {"a server failure", {{"path", "desktop-app/session.php"}, {"status", 500}, {"json", {{"error", "x"}}}}},
      {"a dropped connection", {{"path", "desktop-app/session.php"}, {"drop", true}}},
  };
  // The earlier account must survive all four cases, since a refused resume is not a sign-out.
  sign_in_earlier();
  t.shell.cookies.cookies.push_back(make_cookie("tessolume_session", "unknown", "localhost"));
  for (const auto& c : cases) {
    // A scripted reply is used up by one request unless it asks for more, so no case sees the
    // reply of the one before. The first case sets none and lets the real endpoint reject the
    // unknown cookie.
    if (!c.script.is_null()) service.script(c.script);
    EXPECT_EQ(resume(), refused) << c.what;
    EXPECT_TRUE(t.status().signed_in) << c.what;
    EXPECT_EQ(t.status().email, "earlier@example.test") << c.what;
  }
  // One request per case: neither the redirect nor the dropped connection leads to a second one at
  // this path.
  EXPECT_EQ(service.requests("desktop-app/session.php").size(), 4u);
}

TEST_F(ResumeSession, AnUnreadableReplyIsAnError) {
  // The members shared by the hand-written bodies. The bodies are raw text because a duplicated
  // member or trailing text cannot be expressed as a JSON value.
  const std::string valid_rest = R"("email":"a@x.test","validatedAt":"v")";
  struct Case {
    const char* what;
    Json script;
  } cases[] = {
      {"an HTML page", {{"status", 200}, {"body", "<!DOCTYPE html><p>Welcome</p>"}}},
      {"no validatedAt", {{"status", 200}, {"json", {{"name", "n"}, {"email", "a@x.test"}}}}},
      {"a duplicated member", {{"status", 200}, {"body", R"({"name":"n","name":"m",)" + valid_rest + "}"}}},
      {"role null", {{"status", 200}, {"body", R"({"name":"n","role":null,)" + valid_rest + "}"}}},
      {"text after the object", {{"status", 200}, {"body", R"({"name":"n",)" + valid_rest + "}{}"}}},
  };
  sign_in_earlier();
  give_session();
  // Copied on purpose, because the path is added to the script inside the loop.
  for (auto c : cases) {
    c.script["path"] = "desktop-app/session.php";
    service.script(c.script);
    // A 200 whose body does not fit is an error with its own sentence, not a refusal, and it
    // leaves the record alone as well.
    EXPECT_EQ(resume(), kAccountUnreadable) << c.what;
    EXPECT_EQ(t.status().email, "earlier@example.test") << c.what;
  }
  service.script({{"path", "desktop-app/session.php"},
                  {"status", 200},
                  {"body", R"({"extra":[1],"name":"n",)" + valid_rest + "}"}});
  // An unknown member is skipped and an absent role becomes an empty text, whereas the role given
  // as null above makes the reply unreadable.
  EXPECT_EQ(resume(), R"({"onlineAuthenticated":true,"message":"Session restored securely."})");
  EXPECT_EQ(t.status().role, "");
  EXPECT_EQ(t.status().email, "a@x.test");
}

TEST_F(ResumeSession, APoisonedStateStillAnswersSuccess) {
  give_session();
  // The session itself is valid; that the record cannot be written does not change the verdict.
  t.app.state<shell::AppState>().lock()->poison();
  EXPECT_EQ(resume(), R"({"onlineAuthenticated":true,"message":"Session restored securely."})");
}

TEST_F(ResumeSession, SettingsThatCannotWork) {
  give_session();
  SessionApp broken("bad host");
  // The second app gets the same cookies, so a missing cookie cannot explain the outcome. Its host
  // contains a space, which makes the service address invalid.
  broken.shell.cookies.cookies = t.shell.cookies.cookies;
  EXPECT_EQ(resume_on(broken), shell::kInvalidServiceUrl);
  // The address is valid here, but the authority file does not exist, so no HTTP client can be
  // built.
  t.app.config.raw["tls"]["authorities"] = {"/nonexistent/ca.pem"};
  EXPECT_EQ(resume(), kCouldNotInitialize);
}

}  // namespace
}  // namespace tl::session
