// Google sign-in against the stand-in service, with a clock of the test's own.
#include "session/google_sign_in.h"

#include <gtest/gtest.h>

#include <ctime>

#include "session/resume.h"
#include "shell/commands.h"
#include "shell/keychain.h"
#include "stand_in.h"

namespace tl::session {
namespace {

using tl::testing::header_list;
using tl::testing::Json;
using tl::testing::LimitedCookieWindow;
using tl::testing::logged_header;
using tl::testing::SessionApp;
using tl::testing::StandIn;

const std::string kStatus = "desktop-app/google-auth-status.php";
const std::string kStart = "desktop-app/google-auth-start.php";

class GoogleSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    demo = service.reset();
    // Read before the record is set, because the record has to carry the same device id.
    device = shell::device_id();
    shell::secure_state_set({"old@example.test", "old password", device});
  }

  // Runs one sign-in; `before_poll(n)` runs in the wait before status request n.
  std::string run(const std::function<void(int)>& before_poll = nullptr,
                  const platform::WindowPtr& window = nullptr) {
    waits = 0;
    try {
      // This function takes the place of sleeping, so no real time passes. It checks that each
      // wait asks for 1.5 seconds and counts the rounds.
      auto result = google_sign_in(t.app, window ? window : t.main, [&](std::chrono::nanoseconds d) {
        EXPECT_EQ(d, std::chrono::milliseconds(1500));
        ++waits;
        // Called before the status request of the same round, so a sign-in completed in wait n is
        // already seen by request n.
        if (before_poll) before_poll(waits);
      });
      return sign_in_result_json(result).dump();
    } catch (const shell::CommandError& e) {
      return e.what();
    }
  }
  std::function<void(int)> finish_at(int round, const std::string& outcome = "complete") {
    return [this, round, outcome](int n) {
      if (n == round) service.control("POST", "google/complete", {{"outcome", outcome}});
    };
  }
  void script_status(Json spec) {
    spec["path"] = kStatus;
    service.script(spec);
  }
  // Compares the whole record, so a changed email, a cleared password and a new device id would
  // each show.
  bool keychain_untouched() {
    return shell::secure_state_get() ==
           shell::SecureKeychainState{"old@example.test", "old password", device};
  }

  StandIn& service = StandIn::shared();
  SessionApp t;
  Json demo;
  std::string device;
  int waits = 0;
  const std::string success = R"({"authenticated":true,"message":"Signed in with Google."})";
};

TEST_F(GoogleSignIn, PendingTwiceThenComplete) {
  // Rounds 1 and 2 find the request pending; the third wait completes it, which makes three waits
  // and three status requests.
  EXPECT_EQ(run(finish_at(3)), success);
  EXPECT_EQ(waits, 3);

  Json google = service.control("GET", "google")["requests"];
  ASSERT_EQ(google.size(), 1u);
  std::string id = google[0]["requestId"];
  ASSERT_EQ(t.opener->opened().size(), 1u);
  // The exact address shows that the browser gets the request id and nothing of the secret, which
  // goes only into the status requests.
  EXPECT_EQ(t.opener->opened()[0], service.root() + "google-auth.php?request=" + id);

  auto starts = service.requests(kStart);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["method"], "POST");
  // The start is a bare POST, without a body, a content type or the desktop header.
  EXPECT_EQ(starts[0]["bodyBase64"], "");
  EXPECT_EQ(logged_header(starts[0], "Content-Type"), "");
  EXPECT_EQ(logged_header(starts[0], "X-Tessolume-Desktop"), "");
  auto polls = service.requests(kStatus);
  ASSERT_EQ(polls.size(), 3u);
  std::string body = polls[0]["bodyText"];
  // rfind with position 0 finds the text only at the very beginning, so this tests how the body
  // starts. The secret differs from run to run, so the next line checks just that it is longer
  // than 20 characters.
  EXPECT_EQ(body.rfind("request_id=" + id + "&secret=", 0), 0u) << body;
  EXPECT_GT(body.size(), ("request_id=" + id + "&secret=").size() + 20);
  for (const Json& poll : polls) {
    // Each round sends the same id and secret; nothing is renewed between polls.
    EXPECT_EQ(poll["bodyText"], body);
    EXPECT_EQ(logged_header(poll, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(logged_header(poll, "User-Agent"), "Tessolume Desktop/1.0.5");
  }

  ASSERT_EQ(t.shell.cookies.cookies.size(), 1u);
  const platform::Cookie& cookie = t.shell.cookies.cookies[0];
  EXPECT_EQ(cookie.name, "tessolume_session");
  EXPECT_EQ(cookie.domain, "localhost");
  EXPECT_TRUE(cookie.secure && cookie.http_only);
  ASSERT_TRUE(cookie.expires);
  // More than a day ahead, so the service's expiry was carried over and the cookie is not one that
  // ends with the session.
  EXPECT_GT(*cookie.expires, std::time(nullptr) + 24 * 3600);

  // The new email replaces the old one and the password is emptied, since this sign-in has none.
  // The device id stays.
  EXPECT_EQ(shell::secure_state_get(), (shell::SecureKeychainState{demo["email"], "", device}));
  EXPECT_FALSE(t.status().signed_in);  // the account status waits for a resume
  // The stored password is empty by now, so this resume succeeds without one, and it fills in the
  // account status.
  EXPECT_TRUE(resume_session(t.app, t.main).online_authenticated);
  EXPECT_EQ(t.status().email, demo["email"]);
}

TEST_F(GoogleSignIn, AnExpiredOrRefusedRequestEndsAtOnce) {
  EXPECT_EQ(run(finish_at(1, "expired")), kGoogleExpired);
  EXPECT_EQ(service.requests(kStatus).size(), 1u);
  // A 403 ends the sign-in with the same sentence as an expired request, unlike the 404 and 500 in
  // a later test, which only use up a round.
  script_status({{"status", 403}, {"json", {{"status", "invalid"}}}});
  EXPECT_EQ(run(), kGoogleExpired);
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(keychain_untouched());
  EXPECT_TRUE(t.shell.cookies.cookies.empty());
}

TEST_F(GoogleSignIn, TimesOutAfterTwoHundredPendingRounds) {
  // Nothing completes the request, so each round stays pending. 200 rounds of 1.5 seconds make 300
  // seconds, five minutes of waiting with a real clock.
  EXPECT_EQ(run(), kGoogleTimedOut);
  EXPECT_EQ(waits, 200);
  EXPECT_EQ(service.requests(kStatus).size(), 200u);
  EXPECT_TRUE(keychain_untouched());
}

TEST_F(GoogleSignIn, UnusableStatusRepliesOnlyCostARound) {
  // The seven replies are used in order by rounds 1 to 7, and the real service answers round 8,
  // which finish_at(8) completes. A redirect is among them and does not count as an answer. The
  // reply with two status members is unusable too, even though the second one says complete.
  for (Json spec : {Json{{"status", 500}, {"body", "x"}},
                    Json{{"status", 404}, {"body", "x"}},
                    Json{{"status", 302}, {"headers", {{"Location", "/login.php"}}}},
                    Json{{"status", 200}, {"body", "<!DOCTYPE html><p>pending</p>"}},
                    Json{{"status", 200}, {"json", {{"email", "a@x.test"}}}},
                    Json{{"status", 200}, {"body", R"({"status":"pending","status":"complete"})"}},
                    Json{{"drop", true}}})
    script_status(spec);
  EXPECT_EQ(run(finish_at(8)), success);
  EXPECT_EQ(waits, 8);
}

TEST_F(GoogleSignIn, AnyOtherStatusFails) {
  EXPECT_EQ(run(finish_at(2, "denied")), kGoogleNotCompleted);
  EXPECT_EQ(waits, 2);
  // The status is compared exactly. A capital letter, or a leading space as in the next reply,
  // makes it a different status, and that ends the sign-in at once.
  script_status({{"status", 200}, {"json", {{"status", "Complete"}, {"email", "a@x.test"}}}});
  EXPECT_EQ(run(), kGoogleNotCompleted);
  script_status({{"status", 200}, {"json", {{"status", " complete"}}}});
  EXPECT_EQ(run(), kGoogleNotCompleted);
  EXPECT_TRUE(keychain_untouched());
}

TEST_F(GoogleSignIn, StartFailures) {
  // Complete except for the secret, so that is the one thing the reader can miss.
  const std::string secretless = R"({"authorizationUrl":")" + service.root() + R"(google-auth.php","requestId":"r"})";
  auto start_reply = [](const Json& url, const Json& id, const Json& secret) {
    return Json{{"status", 200}, {"json", Json{{"authorizationUrl", url}, {"requestId", id}, {"secret", secret}}}};
  };
  struct Case {
    const char* what;
    Json script;
    const char* expected;
  };
  // Replies that cannot be read and replies that are refused get different sentences: a
  // well-formed reply whose address is not https counts as unavailable, not as unreadable.
  std::vector<Case> cases = {
      {"no connection", Json{{"drop", true}}, kUnreachable},
      {"server failure", Json{{"status", 500}, {"body", "x"}}, kGoogleUnavailable},
      {"a redirect", Json{{"status", 302}, {"headers", Json{{"Location", "/login.php"}}}}, kGoogleUnavailable},
      {"no secret", Json{{"status", 200}, {"body", secretless}}, kGoogleUnreadable},
      {"requestId null", start_reply(service.root(), nullptr, "s"), kGoogleUnreadable},
      {"an HTML page", Json{{"status", 200}, {"body", "<html></html>"}}, kGoogleUnreadable},
      {"an address that is not https", start_reply("http://localhost/x", "r", "s"), kGoogleUnavailable},
      {"a file address", start_reply("file:///etc/passwd", "r", "s"), kGoogleUnavailable},
  };
  // Taken by value because the path is added to the script before it is sent.
  for (auto c : cases) {
    c.script["path"] = kStart;
    service.script(c.script);
    EXPECT_EQ(run(), c.expected) << c.what;
  }
  // Checked once for all rows: none of them reached the browser, sent a status request or changed
  // the keychain.
  EXPECT_TRUE(t.opener->opened().empty());
  EXPECT_TRUE(service.requests(kStatus).empty());
  EXPECT_TRUE(keychain_untouched());
}

TEST_F(GoogleSignIn, ABrowserThatCannotBeOpenedSendsNoPoll) {
  // Refuses to open but still records the address. It replaces the fixture's opener in the app, so
  // the attempt is counted on this one and not on t.opener.
  auto refusing = std::make_shared<platform::RecordingUrlOpener>(false);
  t.app.provide<platform::UrlOpener>(refusing);
  EXPECT_EQ(run(), kBrowserNotOpened);
  EXPECT_EQ(refusing->opened().size(), 1u);
  EXPECT_EQ(waits, 0);
  EXPECT_TRUE(service.requests(kStatus).empty());
}

TEST_F(GoogleSignIn, CompletionWithoutEmailOrUsableCookies) {
  // No email in the reply is not an error. The sign-in succeeds and an empty email is stored over
  // the old one.
  script_status({{"status", 200},
                 {"json", {{"status", "complete"}}},
                 {"headers", header_list({{"Set-Cookie", "tessolume_session=g; Path=/; Secure; HttpOnly"}})}});
  EXPECT_EQ(run(), success);
  EXPECT_EQ(shell::secure_state_get(), (shell::SecureKeychainState{"", "", device}));

  // The run before this one rewrote the keychain and left a cookie, so both are set back to make
  // the next checks meaningful.
  shell::secure_state_set({"old@example.test", "old password", device});
  t.shell.cookies.cookies.clear();
  // A cookie for /narrow/ does not apply to the service's root address, for which the jar is
  // asked, so there is nothing to hand over.
  script_status({{"status", 200},
                 {"json", {{"status", "complete"}, {"email", "a@x.test"}}},
                 {"headers", header_list({{"Set-Cookie", "tessolume_session=g; Path=/narrow/; Secure"}})}});
  EXPECT_EQ(run(), kGoogleNotTransferred);
  EXPECT_TRUE(keychain_untouched());
  EXPECT_TRUE(t.shell.cookies.cookies.empty());

  script_status({{"status", 200},
                 {"json", {{"status", "complete"}, {"email", "a@x.test"}}},
                 {"headers", header_list({{"Set-Cookie", "a=1; Path=/; Secure"},
                                          {"Set-Cookie", "b=2; Path=/; Secure"},
                                          {"Set-Cookie", "c=3; Path=/; Secure"}})}});
  // The window takes two cookies and fails on the third. The two already written stay there, but
  // the keychain is unchanged, so it is written only after the cookies are in.
  EXPECT_EQ(run(nullptr, std::make_shared<LimitedCookieWindow>(&t.shell, 2)), kGoogleNotOpened);
  EXPECT_EQ(t.shell.cookies.cookies.size(), 2u);
  EXPECT_TRUE(keychain_untouched());
}

TEST_F(GoogleSignIn, AClientThatCannotBeBuilt) {
  // The authority file does not exist, so the client cannot be built. That has its own sentence,
  // apart from the one for a service that cannot be reached.
  t.app.config.raw["tls"]["authorities"] = {"/nonexistent/ca.pem"};
  EXPECT_EQ(run(), kGoogleCouldNotInitialize);
}

}  // namespace
}  // namespace tl::session
