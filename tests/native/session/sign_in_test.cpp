// Password sign-in against the stand-in service.
#include "session/sign_in.h"

#include <gtest/gtest.h>

#include <ctime>

#include "session/local_commands.h"
#include "session/resume.h"
#include "shell/commands.h"
#include "shell/keychain.h"
#include "stand_in.h"

namespace tl::session {
namespace {

using tl::testing::header_list;
using tl::testing::LimitedCookieWindow;
using tl::testing::Json;
using tl::testing::logged_header;
using tl::testing::SessionApp;
using tl::testing::StandIn;

// Two forms with different tokens, to show which one is taken. The sign-in tests and the token
// test at the end both use this page.
const char* kLoginPage =
    "<form><input type=\"hidden\" name=\"csrf_token\" value=\"tok-1\"></form>"
    "<form><input type=\"hidden\" name=\"csrf_token\" value=\"tok-2\"></form>";

class SignIn : public ::testing::Test {
 protected:
  // The order matters: the reset empties the service, so the account has to be seeded after it.
  void SetUp() override {
    demo = service.reset();
    service.control("POST", "seed",
                    {{"accounts", {{{"email", email}, {"password", password}, {"firstName", "Ada"},
                                    {"lastName", "Lovelace"}, {"role", "admin"}}}}});
    // Fetched before any sign-in, so that the stored records can be compared with it.
    device = shell::device_id();
  }

  // The result as JSON, or the error sentence.
  std::string run(const std::string& typed_email, const std::string& typed_password,
                  const platform::WindowPtr& window = nullptr) {
    // Without a window the main one is used. A thrown command error becomes its sentence, so
    // verdicts and errors are compared as plain texts.
    try {
      return sign_in_result_json(sign_in(t.app, window ? window : t.main, typed_email, typed_password))
          .dump();
    } catch (const shell::CommandError& e) {
      return e.what();
    }
  }
  void script(Json spec) { service.script(spec); }
  // Limited to GET, so the form post that follows still reaches the real login unless a test
  // scripts that as well.
  void script_login_get(const std::string& page, Json headers = Json::array()) {
    script({{"path", "login.php"}, {"method", "GET"}, {"status", 200}, {"body", page}, {"headers", headers}});
  }
  // The counterpart for the form post; the page is then served by the real login unless it is
  // scripted too.
  void script_login_post(int status, Json headers = Json::array()) {
    script({{"path", "login.php"}, {"method", "POST"}, {"status", status}, {"headers", headers}});
  }
  // Gives the record an older address and engine values. A successful sign-in must replace the
  // address and keep the engine fields; a failed one must leave all of them.
  void mark_earlier_state() {
    auto lock = t.app.state<shell::AppState>().lock();
    (*lock)->email = "earlier@example.test";
    (*lock)->local_engine_available = true;
    (*lock)->local_engine_version = "probe";
  }

  StandIn& service = StandIn::shared();
  SessionApp t;
  Json demo;
  std::string device;
  const std::string email = "ada@example.test";
  // The blanks at both ends are deliberate: the typed address is trimmed, the password never.
  const std::string password = " pass word ";
  const std::string success = R"({"authenticated":true,"message":"Signed in successfully."})";
};

TEST_F(SignIn, SucceedsAndTakesTheSessionOver) {
  mark_earlier_state();
  // The address is typed with blanks and a tab around it; the form, the keychain and the record
  // must all hold the trimmed one.
  EXPECT_EQ(run("  " + email + "\t", password), success);

  // The form, exactly.
  auto posts = service.requests("login.php");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["method"], "GET");
  EXPECT_EQ(posts[1]["method"], "POST");
  std::string body = posts[1]["bodyText"];
  // The token is random, so it is cut out of the body. "csrf_token=" has 11 characters: with
  // "csrf_token=abc&next=" the marker is found at 14, and 14 - 11 = 3 characters are taken.
  std::string token = body.substr(11, body.find("&next=") - 11);
  EXPECT_FALSE(token.empty());
  // The order of the fields is part of the check. "@" is sent as %40 and the blanks of the
  // password as "+", so they arrive intact.
  EXPECT_EQ(body, "csrf_token=" + token + "&next=index.php&email=ada%40example.test&password=+pass+word+");
  EXPECT_EQ(logged_header(posts[1], "Content-Type"), "application/x-www-form-urlencoded");
  // The post returns the cookie set by the login page, so both requests have to share one client
  // with a jar.
  EXPECT_NE(logged_header(posts[1], "Cookie"), "");
  auto session = service.requests("desktop-app/session.php");
  ASSERT_EQ(session.size(), 1u);
  EXPECT_EQ(logged_header(session[0], "X-Tessolume-Desktop"), "");
  for (const Json& r : {posts[0], posts[1], session[0]})
    EXPECT_EQ(logged_header(r, "User-Agent"), "Tessolume Desktop/1.0.5");

  // The cookie in the webview's store: Secure, HttpOnly, with the service's expiry.
  ASSERT_EQ(t.shell.cookies.cookies.size(), 1u);
  const platform::Cookie& cookie = t.shell.cookies.cookies[0];
  EXPECT_EQ(cookie.name, "tessolume_session");
  // The cookie handed to the webview is the very one the account request was sent with.
  EXPECT_EQ(logged_header(session[0], "Cookie"), "tessolume_session=" + cookie.value);
  EXPECT_EQ(cookie.domain, "localhost");
  EXPECT_EQ(cookie.path, "/");
  EXPECT_TRUE(cookie.secure);
  EXPECT_TRUE(cookie.http_only);
  ASSERT_TRUE(cookie.expires);
  // The form session lasts two hours, so an expiry more than 29 days ahead shows that the cookie
  // of the signed-in session was taken over.
  EXPECT_GT(*cookie.expires, std::time(nullptr) + 29 * 24 * 3600);

  // The keychain and the record.
  EXPECT_EQ(remembered_credentials(t.main), (Json{{"email", email}, {"password", password}}));
  // Saving the credentials keeps the device identity that shares the keychain entry with them.
  EXPECT_EQ(shell::secure_state_get().device_id, device);
  shell::AccountStatus status = t.status();
  EXPECT_TRUE(status.signed_in);
  EXPECT_EQ(status.name, "Ada Lovelace");
  EXPECT_EQ(status.email, email);
  EXPECT_EQ(status.role, "admin");
  EXPECT_EQ(status.device_id, device);
  EXPECT_TRUE(status.local_engine_available);
  EXPECT_EQ(status.local_engine_version, "probe");

  // The session works for a later resume.
  EXPECT_TRUE(resume_session(t.app, t.main).online_authenticated);
}

TEST_F(SignIn, AWrongPasswordStoresNothing) {
  mark_earlier_state();
  EXPECT_EQ(run(email, "wrong"), R"({"authenticated":false,"message":"The email or password is not correct."})");
  // The client's jar may hold a form session by now, but cookies are handed to the webview only
  // after the login was accepted.
  EXPECT_TRUE(t.shell.cookies.cookies.empty());
  EXPECT_EQ(t.keychain->writes(), 1);  // the device identity only
  EXPECT_EQ(t.status().email, "earlier@example.test");
  // Without an accepted login the account is not asked for.
  EXPECT_TRUE(service.requests("desktop-app/session.php").empty());
}

TEST_F(SignIn, WithoutAnAccountReplyTheFallbackRecordIsStored) {
  struct Case {
    const char* what;
    Json script;
  } cases[] = {
      {"server failure", {{"status", 500}, {"json", {{"error", "down"}}}}},
      {"refused", {{"status", 401}, {"json", {{"error", "no"}}}}},
      {"an HTML page", {{"status", 200}, {"body", "<html>account</html>"}}},
      {"a redirect", {{"status", 302}, {"headers", {{"Location", "/login.php"}}}}},
      // A GET dropped on a kept-alive connection is sent three times in all.
      {"no connection", {{"drop", true}, {"times", 3}}},
  };
  for (auto c : cases) {
    // Repeated in each round because the sign-in before it replaced the address in the record.
    mark_earlier_state();
    c.script["path"] = "desktop-app/session.php";
    script(c.script);
    std::uint64_t before = static_cast<std::uint64_t>(std::time(nullptr));
    // The login was accepted and its cookies were handed over, so a failing account request does
    // not undo the sign-in. The record is then built from the typed address, with name and role
    // left empty.
    EXPECT_EQ(run(" " + email + " ", password), success) << c.what;
    shell::AccountStatus status = t.status();
    EXPECT_TRUE(status.signed_in) << c.what;
    EXPECT_EQ(status.email, email) << c.what;
    EXPECT_EQ(status.name, "") << c.what;
    EXPECT_EQ(status.role, "") << c.what;
    EXPECT_EQ(status.device_id, device) << c.what;
    EXPECT_EQ(status.local_engine_version, "probe") << c.what;
    ASSERT_TRUE(status.last_validated_at) << c.what;
    // The fallback time is "Unix " followed by seconds: from "Unix 1700" the part after the five
    // characters is 1700. The service's own time has another form, so this also shows where the
    // value came from.
    std::uint64_t seconds = std::stoull(status.last_validated_at->substr(5));
    EXPECT_EQ(status.last_validated_at->substr(0, 5), "Unix ") << c.what;
    EXPECT_GE(seconds, before) << c.what;
    // Leaves five seconds for the sign-in itself between the two clock readings.
    EXPECT_LE(seconds, before + 5) << c.what;
  }
}

TEST_F(SignIn, EveryOtherOutcomeHasItsSentence) {
  struct Case {
    const char* what;
    std::vector<Json> scripts;
    const char* expected;
    // This is false up to the answer to the form post and true after an accepted login: the
    // credentials are saved before the cookies are handed over, so a failure in that step leaves
    // the new ones in the keychain.
    bool remembered;  // the keychain holds the new credentials afterwards
  } cases[] = {
      {"login page unreachable", {{{"path", "login.php"}, {"drop", true}}}, kUnreachable, false},
      {"login page unavailable", {{{"path", "login.php"}, {"status", 503}, {"body", "busy"}}},
       kSignInUnavailable, false},
      {"login page without a token", {{{"path", "login.php"}, {"status", 200}, {"body", "<form></form>"}}},
       kNoToken, false},
      {"post unreachable", {{{"path", "login.php"}, {"method", "POST"}, {"drop", true}}}, kPostFailed, false},
      {"post 401", {{{"path", "login.php"}, {"method", "POST"}, {"status", 401}}}, kUnexpectedResponse, false},
      {"post 403", {{{"path", "login.php"}, {"method", "POST"}, {"status", 403}}}, kUnexpectedResponse, false},
      {"post 500", {{{"path", "login.php"}, {"method", "POST"}, {"status", 500}}}, kUnexpectedResponse, false},
      {"accepted, but no cookie at all",
       {{{"path", "login.php"}, {"method", "GET"}, {"status", 200}, {"body", kLoginPage}},
        {{"path", "login.php"}, {"method", "POST"}, {"status", 302}}},
       kSessionNotTransferred, true},
      {"accepted, with a cookie only for a narrower path",
       {{{"path", "login.php"}, {"method", "GET"}, {"status", 200}, {"body", kLoginPage}},
        {{"path", "login.php"},
         {"method", "POST"},
         {"status", 302},
         {"headers", {{"Set-Cookie", "tessolume_session=s; Path=/admin/; Secure"}}}}},
       kSessionNotTransferred, true},
  };
  for (const auto& c : cases) {
    // Drops replies left over from the case before. It also removes the accounts, so the test
    // account is seeded again.
    service.reset();
    service.control("POST", "seed", {{"accounts", {{{"email", email}, {"password", password}}}}});
    // Writes older credentials straight into the keychain in their stored form, to tell "left
    // alone" from "replaced" afterwards.
    t.keychain->put(shell::kKeychainService, shell::kKeychainAccount,
                    shell::secure_state_stored_form({"old@example.test", "old", device}));
    // The cache has to start again on the keychain, or it could still answer with the credentials
    // of the previous case.
    shell::SECURE_STATE_CACHE.restart(t.keychain);
    t.shell.cookies.cookies.clear();
    for (const Json& s : c.scripts) script(s);
    EXPECT_EQ(run(email, password), c.expected) << c.what;
    // This includes the last case: a cookie for /admin/ does not apply to the service root, so it
    // is not handed over and counts as none.
    EXPECT_TRUE(t.shell.cookies.cookies.empty()) << c.what;
    EXPECT_EQ(shell::secure_state_get().email, c.remembered ? email : "old@example.test") << c.what;
    EXPECT_FALSE(t.status().signed_in) << c.what;
  }
  // The token-less page sent no form.
  service.reset();
  script({{"path", "login.php"}, {"status", 200}, {"body", "<p>maintenance</p>"}});
  run(email, password);
  // The one request is the page itself; without a token no form is posted.
  EXPECT_EQ(service.requests("login.php").size(), 1u);
}

TEST_F(SignIn, TheFirstTokenIsSentAndAnyRedirectCountsAsAccepted) {
  // The cookies come from both replies: "plain" from the page, "k" and "narrow" from the post. The
  // first two have the path "/" and reach the webview, the third does not.
  script_login_get(kLoginPage, header_list({{"Set-Cookie", "plain=1; Path=/; Secure"}}));
  script_login_post(303, header_list({{"Set-Cookie", "k=a=b; Path=/; Max-Age=600; Secure"},
                                      {"Set-Cookie", "narrow=n; Path=/admin/; Secure"}}));
  EXPECT_EQ(run(email, password), success);
  // Entry 0 is the GET of the page and entry 1 the form post.
  std::string body = service.requests("login.php")[1]["bodyText"];
  EXPECT_EQ(body.rfind("csrf_token=tok-1&next=index.php&", 0), 0u) << body;
  std::map<std::string, platform::Cookie> store;
  for (const auto& c : t.shell.cookies.cookies) store[c.name] = c;
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(store["plain"].value, "1");
  EXPECT_FALSE(store["plain"].expires);  // stays a session cookie
  // The value is split from the name at the first "=", so further ones belong to it.
  EXPECT_EQ(store["k"].value, "a=b");
  ASSERT_TRUE(store["k"].expires);
  // Max-Age is relative and the store needs a point in time: now plus 600 seconds, with ten
  // seconds of tolerance.
  EXPECT_NEAR(static_cast<double>(*store["k"].expires), static_cast<double>(std::time(nullptr) + 600), 10);
  // The service did not mark this cookie HttpOnly; the flag is added when the cookie is handed to
  // the webview.
  EXPECT_TRUE(store["k"].secure && store["k"].http_only);
  // The stand-in does not know these cookies: the fallback record.
  EXPECT_EQ(t.status().name, "");
  EXPECT_EQ(t.status().email, email);

  // An empty token is still a token, and is sent empty.
  script_login_get("<input name=\"csrf_token\" value=\"\">");
  // The post is not scripted this time, so the real login answers and turns the empty token down
  // with the same verdict as a wrong password.
  EXPECT_EQ(run(email, password), R"({"authenticated":false,"message":"The email or password is not correct."})");
  // The log still holds the first sign-in, so the newest entry is the one to read.
  body = service.requests("login.php").back()["bodyText"];
  EXPECT_EQ(body.rfind("csrf_token=&next=index.php&", 0), 0u) << body;
}

TEST_F(SignIn, ARefusedCookieWriteKeepsTheCookiesWrittenBefore) {
  script_login_post(302, header_list({{"Set-Cookie", "a=1; Path=/; Secure"},
                                      {"Set-Cookie", "b=2; Path=/; Secure"},
                                      {"Set-Cookie", "c=3; Path=/; Secure"}}));
  // A window that accepts two cookie writes and refuses the next one.
  auto window = std::make_shared<LimitedCookieWindow>(&t.shell, 2);
  EXPECT_EQ(run(email, password, window), kSessionNotOpened);
  // There is no rollback: the two cookies written before the refusal stay in the store.
  EXPECT_EQ(t.shell.cookies.cookies.size(), 2u);
  // The credentials were saved before the first cookie was written, whereas the record is filled
  // after the last one and therefore stays signed out.
  EXPECT_EQ(shell::secure_state_get().email, email);
  EXPECT_FALSE(t.status().signed_in);
}

TEST_F(SignIn, TheReconciliationRunsOnceAndItsFailureIsTraced) {
  int calls = 0;
  platform::WindowPtr seen;
  auto reconciliation = std::make_shared<PostSignInReconciliation>();
  // Reports an error on the first call and none on the second. It captures local variables by
  // reference, which works because both sign-ins run inside this test.
  reconciliation->run = [&](shell::App&, const platform::WindowPtr& w) -> std::optional<std::string> {
    ++calls;
    seen = w;
    return calls == 1 ? std::optional<std::string>("The project registry could not be read.") : std::nullopt;
  };
  t.app.provide<PostSignInReconciliation>(reconciliation);
  ::testing::internal::CaptureStderr();
  // The failed reconciliation goes to the standard error stream and does not change the verdict.
  EXPECT_EQ(run(email, password), success);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "PROJECT REGISTRY TRACE · phase=post-login · error=The project registry could not be read.\n");
  EXPECT_EQ(calls, 1);
  // The reconciliation gets the window the sign-in was started from.
  EXPECT_EQ(seen, t.main);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(email, password), success);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // It runs once per sign-in and not once per process; a run without an error writes no trace.
  EXPECT_EQ(calls, 2);
}

TEST_F(SignIn, AClientThatCannotBeBuilt) {
  // The authority file does not exist, so the client cannot be built and the sign-in ends with its
  // own sentence before a request is made.
  t.app.config.raw["tls"]["authorities"] = {"/nonexistent/ca.pem"};
  EXPECT_EQ(run(email, password), kCouldNotInitialize);
}

TEST(CsrfToken, TakesTheFirstMarkedValue) {
  // An empty value is a token and differs from no value. The text is taken as it stands, so
  // "a&amp;b " is neither decoded nor trimmed. A missing closing quote, another attribute order,
  // single quotes or capital letters give no token, because the marker is matched literally.
  struct Case {
    const char* page;
    std::optional<std::string> expected;
  } cases[] = {
      {kLoginPage, "tok-1"},
      {R"(<input name="csrf_token" value="">)", ""},
      {R"(<input name="csrf_token" value="a&amp;b ">)", "a&amp;b "},
      {R"(<input name="csrf_token" value="unterminated)", std::nullopt},
      {R"(<input value="x" name="csrf_token">)", std::nullopt},
      {R"(<input name='csrf_token' value='x'>)", std::nullopt},
      {R"(<input name="CSRF_TOKEN" value="x">)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(csrf_token(c.page), c.expected) << c.page;
}

}  // namespace
}  // namespace tl::session
