#include "account/website_forms.h"

#include <gtest/gtest.h>

#include "account/register.h"
#include "platform/http.h"
#include "shell/commands.h"
#include "session/stand_in.h"

namespace tl::account {
namespace {

using nlohmann::json;
using tl::testing::logged_header;
using tl::testing::SessionApp;
using tl::testing::StandIn;

// ---- the website's refusal sentences ---------------------------------------------

TEST(AccountFormErrorTest, FindsTheWebsiteSentence) {
  // An expected value of nullopt means that no sentence was recognised, which is different from an
  // empty sentence.
  struct Case {
    const char* what;
    std::string page;
    std::optional<std::string> expected;
  };
  std::vector<Case> cases;
  // Runs through the table itself, so a sentence added there is covered without a change here. It
  // also fails if an entry is hidden by an earlier one that is part of its text.
  for (const char* sentence : KNOWN_FORM_ERRORS)
    cases.push_back({sentence, std::string("<p class=\"form-error\">") + sentence + "</p>", sentence});
  // Table order beats page order, and the table is searched before the length sentence with its
  // free middle part. For that one the search takes the first start, then the first end after it:
  // the page that opens with a stray end and goes on with 8 and 9 yields the sentence with 8.
  // Matching is case-sensitive.
  const std::vector<Case> more = {
      {"the earlier entry of the table wins, wherever it stands",
       "Enter a valid email address. Too many requests. Please wait before trying again.",
       "Too many requests. Please wait before trying again."},
      {"a known sentence before the length sentence",
       "Use at least 10 characters for your password. An account with this email already exists.",
       "An account with this email already exists."},
      {"the length sentence with another number, verbatim",
       "<p>Use at least 10 characters for your password.</p>",
       "Use at least 10 characters for your password."},
      {"whatever stands between the two ends",
       "Use at least zwölf characters for your password.",
       "Use at least zwölf characters for your password."},
      {"the first start and the first end after it",
       "characters for your password. Use at least 8 characters for your password. "
       "Use at least 9 characters for your password.",
       "Use at least 8 characters for your password."},
      {"a start without the end", "Use at least 12 characters.", std::nullopt},
      {"an end before the only start", " characters for your password. Use at least 12", std::nullopt},
      {"other letter case", "enter a valid email address.", std::nullopt},
      {"nothing recognised", "<p>Welcome.</p>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  for (const auto& c : cases) EXPECT_EQ(account_form_error(c.page), c.expected) << c.what;
}

// ---- redirects stay on the service ------------------------------------------------

TEST(ServiceRedirectTargetTest, OnlyHttpsAddressesOnTheServiceHost) {
  // The host setting includes the port, so both take part in the comparison.
  shell::AppConfig config;
  config.service_host = "localhost:47000";
  // The folder and the query matter: relative addresses resolve against /forms/, and a bare
  // "?created=1" replaces step=1.
  const std::string current = "https://localhost:47000/forms/register.php?step=1";
  const std::string same = "https://localhost:47000";
  struct Case {
    const char* location;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/register.php", same + "/register.php"},
      {"done.php?x=1", same + "/forms/done.php?x=1"},
      {"?created=1", same + "/forms/register.php?created=1"},
      {"#top", same + "/forms/register.php"},
      {"//localhost:47000/a", same + "/a"},
      {"https://LOCALHOST:47000/a#part", "https://LOCALHOST:47000/a"},
      {"https://localhost:47000/a", same + "/a"},
      {"http://localhost:47000/a", std::nullopt},
      {"https://127.0.0.1:47000/a", std::nullopt},
      {"https://localhost:47001/a", std::nullopt},
      {"https://localhost/a", std::nullopt},
      {"https://evil.example/register.php", std::nullopt},
      {"//evil.example/register.php", std::nullopt},
      {"https://localhost.evil.example:47000/a", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"localhost:47000/a", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(service_redirect_target(config, current, c.location), c.expected) << c.location;

  // A setting without a port stands for 443. An explicit :443 is therefore the same service and
  // stays in the result as written, while 8443 is refused.
  config.service_host = "service.example";
  EXPECT_EQ(service_redirect_target(config, "https://service.example/a", "https://service.example:443/b"),
            "https://service.example:443/b");
  EXPECT_EQ(service_redirect_target(config, "https://service.example/a", "https://service.example:8443/b"),
            std::nullopt);
}

// ---- the forms against the stand-in service -----------------------------------------

// A scripted reply of the stand-in: status, headers and body.
json scripted(int status, const std::string& body, json headers = json::object()) {
  return json{{"status", status}, {"body", body}, {"headers", std::move(headers)}};
}

json redirect_to(int status, const std::string& location, const std::string& body = "") {
  // The body can be set too, because a redirect that is not followed is judged by its own page.
  return scripted(status, body, json{{"Location", location}});
}

class WebsiteFormsTest : public ::testing::Test {
 protected:
  // Also empties the request log, on which the exact counts in these tests rely.
  void SetUp() override { demo_ = service_.reset(); }

  // An empty method matches every entry for the path; the order of arrival is kept.
  std::vector<json> logged(const std::string& path, const std::string& method = "") {
    std::vector<json> out;
    for (const auto& entry : service_.requests(path))
      if (method.empty() || entry["method"] == method) out.push_back(entry);
    return out;
  }

  // The default password is exactly twelve characters long, blank included, and the final true
  // accepts the terms. A test that uses this helper thus gets past the local checks unless it
  // passes a bad value itself.
  static Registration registration(std::string email, std::string password = "twelve chars") {
    return {"Ada", "Lovelace", std::move(email), std::move(password), true};
  }

  StandIn& service_ = StandIn::shared();
  SessionApp session_;
  shell::App& app_ = session_.app;
  json demo_;
};

TEST_F(WebsiteFormsTest, ResetPostsTheTrimmedEmailAfterTheTokenWithThePageCookie) {
  const std::string email = demo_["email"];
  // The blanks around the address have to be gone from the posted body, which is compared below
  // with the encoding of the bare address.
  AccountActionResult result = request_password_reset(app_, "  " + email + " ");
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.message, kResetSent);
  EXPECT_EQ(service_.control("GET", "outbox")["messages"].size(), 1u);

  auto log = logged(kForgotPasswordPage);
  ASSERT_EQ(log.size(), 3u);  // the form, the post, and the page its redirect names
  EXPECT_EQ(log[0]["method"], "GET");
  EXPECT_EQ(log[1]["method"], "POST");
  EXPECT_EQ(log[2]["method"], "GET");
  // A 303 turns the follow-up into a GET, which is why the third entry is not a second post.
  EXPECT_EQ(log[1]["status"], 303);
  const std::string body = log[1]["bodyText"];
  // A search backwards from position 0 can match only at the start, so this is a prefix test: the
  // token has to be the first field.
  EXPECT_EQ(body.rfind("csrf_token=", 0), 0u) << body;
  // "csrf_token=" has 11 characters, so the first & at position 11 would mean an empty token;
  // anything greater means at least one character.
  EXPECT_GT(body.find('&'), std::string("csrf_token=").size()) << "the token is not empty";
  EXPECT_EQ(body.substr(body.find('&')), "&" + platform::form_urlencode({{"email", email}}));
  EXPECT_EQ(logged_header(log[1], "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(logged_header(log[1], "User-Agent"), "Tessolume Desktop/1.0.5");
  // The marker header that the member account commands send is left out here: the forms are posted
  // as a browser would post them.
  EXPECT_EQ(logged_header(log[1], "X-Tessolume-Desktop"), "");
  EXPECT_EQ(logged_header(log[0], "Cookie"), "") << "each call starts with an empty jar";
  // The cookie set by the form page returns with the post and again with the redirect's GET, so
  // the jar lasts for the whole call.
  EXPECT_EQ(logged_header(log[1], "Cookie").rfind("tessolume_session=", 0), 0u);
  EXPECT_EQ(logged_header(log[2], "Cookie"), logged_header(log[1], "Cookie"));
}

TEST_F(WebsiteFormsTest, RegistrationPostsTheFieldsInOrderAndShowsTheWebsiteOutcome) {
  // Names and address lose their outer blanks and the tab, but the password is sent exactly as
  // typed: its two blanks at each end become "++" in the body.
  AccountActionResult created =
      create_account(app_, {" Ada ", "\tLovelace ", " new@example.test ", "  twelve chars  ", true});
  EXPECT_TRUE(created.success);
  EXPECT_EQ(created.message, kAccountCreated);
  auto posts = logged(kRegisterPage, "POST");
  ASSERT_EQ(posts.size(), 1u);
  // The token changes, so the comparison starts at the first &. The empty invite field is posted
  // as well, and accepted terms become "1".
  const std::string body = posts[0]["bodyText"];
  EXPECT_EQ(body.substr(body.find('&')),
            "&invite=&first_name=Ada&last_name=Lovelace&email=new%40example.test"
            "&password=++twelve+chars++&terms=1");

  // Twelve two-byte characters are enough; the website refuses a known address itself.
  EXPECT_TRUE(create_account(app_, registration("accents@example.test", "éééééééééééé")).success);
  // Passes the local checks, so the refusal text comes from the reply page.
  AccountActionResult taken = create_account(app_, registration(demo_["email"]));
  EXPECT_FALSE(taken.success);
  EXPECT_EQ(taken.message, "An account with this email already exists.");
}

TEST_F(WebsiteFormsTest, LocalRefusalsSendNothing) {
  struct Case {
    const char* what;
    std::function<AccountActionResult()> run;
    const char* message;
  };
  // The checks run in a fixed order: with terms not accepted and the password "abc", the terms
  // sentence wins. Length counts characters, not bytes: eleven emoji are 44 bytes and 22 UTF-16
  // units but still one character short of twelve.
  const Case cases[] = {
      {"reset without an at sign", [&] { return request_password_reset(app_, "nobody.example.test"); },
       kEnterValidEmail},
      {"reset of blanks", [&] { return request_password_reset(app_, "   "); }, kEnterValidEmail},
      {"terms refused before a short password",
       [&] { return create_account(app_, {"A", "B", "a@example.test", "abc", false}); }, kAcceptTerms},
      {"eleven four-byte characters",
       [&] {
         std::string password;
         for (int i = 0; i < 11; ++i) password += "\xF0\x9F\x98\x80";
         return create_account(app_, registration("emoji@example.test", password));
       },
       kPasswordTooShort},
  };
  for (const auto& c : cases) {
    AccountActionResult result = c.run();
    EXPECT_FALSE(result.success) << c.what;
    EXPECT_EQ(result.message, c.message) << c.what;
  }
  // Even the form page was not fetched, so the checks come before the first request.
  EXPECT_TRUE(logged(kRegisterPage).empty());
  EXPECT_TRUE(logged(kForgotPasswordPage).empty());
}

TEST_F(WebsiteFormsTest, TheReplyPageDecides) {
  // The same service on the same port under another host name. If the redirect were followed, it
  // would add an entry to the very log that is counted below.
  const std::string other_host = "https://127.0.0.1:" + std::to_string(service_.port()) + "/register.php";
  struct Case {
    const char* what;
    json reply;
    bool success;
    std::string message;
    std::size_t requests_after_post;  // to register.php, the redirects followed
  };
  // The page is given as raw bytes in base64, because a JSON string holds Unicode text and could
  // not carry bytes in another character set. The plain body is removed so that the bytes stand
  // alone.
  json latin1 = scripted(200, "", json{{"Content-Type", "text/html; charset=iso-8859-1"}});
  latin1.erase("body");
  latin1["bodyBase64"] = "VXNlIGF0IGxlYXN0IHp39mxmIGNoYXJhY3RlcnMgZm9yIHlvdXIgcGFzc3dvcmQu";
  const std::string plain_http = "http://localhost:" + std::to_string(service_.port()) + "/x";
  // The success marker is enough even on a 500, and a 200 without it is a failure. If no known
  // sentence is found, the general kAccountNotCreated is shown.
  const Case cases[] = {
      {"an error status with the marker", scripted(500, std::string("<p>") + kAccountCreated + "</p>"), true,
       kAccountCreated, 0},
      {"a plain page", scripted(200, "<p>Thanks.</p>"), false, kAccountNotCreated, 0},
      {"two refusals",
       scripted(200, "Enter a valid email address. Too many requests. Please wait before trying again."), false,
       "Too many requests. Please wait before trying again.", 0},
      {"another minimum length", scripted(200, "Use at least 10 characters for your password."), false,
       "Use at least 10 characters for your password.", 0},
      {"the declared character set", latin1, false, "Use at least zwölf characters for your password.", 0},
      {"a redirect on the service is followed", redirect_to(303, "register.php?from=script"), false,
       kAccountNotCreated, 1},
      // Its own body decides: a redirect that is not followed is the reply.
      {"a redirect to another host is not followed", redirect_to(307, other_host, kAccountCreated), true,
       kAccountCreated, 0},
      {"a redirect to plain http is not followed", redirect_to(308, plain_http), false, kAccountNotCreated, 0},
  };
  for (const auto& c : cases) {
    service_.reset();
    json reply = c.reply;
    reply["path"] = kRegisterPage;
    reply["method"] = "POST";
    service_.script(reply);
    AccountActionResult result = create_account(app_, registration("script@example.test"));
    EXPECT_EQ(result.success, c.success) << c.what;
    EXPECT_EQ(result.message, c.message) << c.what;
    auto log = logged(kRegisterPage);
    ASSERT_GE(log.size(), 2u) << c.what;
    // Two requests are the form page and the post; each redirect followed adds one. Equality also
    // catches a redirect that should have been left alone.
    EXPECT_EQ(log.size(), 2 + c.requests_after_post) << c.what;
    if (c.requests_after_post) {
      EXPECT_EQ(log[2]["method"], "GET") << c.what;
      // The relative address was resolved against the form's own page, and the query survived.
      EXPECT_EQ(log[2]["target"], "/register.php?from=script") << c.what;
    }
  }
  // The address that a refused redirect named never saw the form either.
  EXPECT_TRUE(logged("x").empty());
}

TEST_F(WebsiteFormsTest, FailuresOfTheExchange) {
  const json no_token = scripted(200, "<form><input name=\"csrf\" value=\"1\"></form>");
  const json open_token = scripted(200, "<input name=\"csrf_token\" value=\"abc");
  const json empty_token = scripted(200, "<input name=\"csrf_token\" value=\"\">");
  const json dropped = json{{"drop", true}};
  // A 307 repeats the method, so each hop is logged as another POST. The call follows at most 20
  // redirects: the first post and 20 repeats make 21, and the reply has to be scripted for as
  // many.
  json endless = redirect_to(307, "/register.php");
  endless["times"] = 21;
  struct Case {
    const char* what;
    const char* method;
    json reply;
    bool reset;  // request_password_reset, else create_account
    std::string outcome;  // the error sentence, or the refusal's message
    std::size_t posts;
  };
  // A missing or unclosed token ends the call before anything is posted, with a sentence for the
  // form in question. An empty but closed token counts as found, so the form is posted and the
  // service refuses it.
  const Case cases[] = {
      {"a form page without a token", "GET", no_token, false, kRegistrationTokenMissing, 0},
      {"a token without its closing quote", "GET", open_token, true, kResetTokenMissing, 0},
      {"an empty token is posted", "GET", empty_token, false, "Your session expired. Please try again.", 1},
      {"the form page unreachable", "GET", dropped, true, kUnreachable, 0},
      {"the reset post fails", "POST", dropped, true, kResetNotCompleted, 1},
      {"the registration post fails", "POST", dropped, false, kAccountNotCreated, 1},
      {"redirects without end", "POST", endless, false, kAccountNotCreated, 21},
  };
  for (const auto& c : cases) {
    service_.reset();
    const char* page = c.reset ? kForgotPasswordPage : kRegisterPage;
    json reply = c.reply;
    reply["path"] = page;
    reply["method"] = c.method;
    service_.script(reply);
    // A failure reaches the caller in two ways, as a result with success false or as a thrown
    // CommandError. Both are folded into one text, so the table need not say which one a case
    // takes.
    std::string outcome;
    try {
      AccountActionResult result = c.reset ? request_password_reset(app_, "someone@example.test")
                                           : create_account(app_, registration("someone@example.test"));
      EXPECT_FALSE(result.success) << c.what;
      outcome = result.message;
    } catch (const shell::CommandError& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.what;
    auto posts = logged(page, "POST");
    EXPECT_EQ(posts.size(), c.posts) << c.what;
    // Picks out the empty-token case by comparing the reply's content. The prefix shows that the
    // field is sent with no value, not left out.
    if (c.reply == empty_token && !posts.empty()) {
      EXPECT_EQ(std::string(posts[0]["bodyText"]).rfind("csrf_token=&invite=&", 0), 0u);
    }
  }
}

TEST_F(WebsiteFormsTest, CommandsDecodeTheirArgumentsAndAnswerTheResultRecord) {
  shell::CommandTable table;
  register_commands(table);
  const shell::CommandSpec* reset = table.find("request_password_reset");
  const shell::CommandSpec* create = table.find("create_account");
  ASSERT_TRUE(reset && create);
  EXPECT_EQ(reset->thread, shell::CommandThread::async);
  EXPECT_EQ(create->thread, shell::CommandThread::async);

  // A local refusal is an answer, not a command error: ok is true and the record inside says
  // success false. No window is passed, as these commands run without one.
  platform::BridgeAnswer answer = shell::run_command(*reset, app_, nullptr, {{"email", "nobody"}});
  ASSERT_TRUE(answer.ok);
  // Compared as text: the record's keys in their order.
  EXPECT_EQ(answer.value.dump(), std::string(R"({"success":false,"message":")") + kEnterValidEmail + "\"}");

  // "yes" is not converted to a boolean. Arguments that cannot be decoded do give a command error,
  // unlike a refused form.
  answer = shell::run_command(*create, app_, nullptr,
                              {{"firstName", "A"}, {"lastName", "B"}, {"email", "a@example.test"},
                               {"password", "twelve chars"}, {"terms", "yes"}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error,
            "invalid args `terms` for command `create_account`: invalid type: string \"yes\", expected a "
            "boolean");
  // With no arguments at all, the error names firstName, the first field of the record.
  answer = shell::run_command(*create, app_, nullptr, json::object());
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.error.find("missing required key firstName"), std::string::npos) << answer.error;
}

}  // namespace
}  // namespace tl::account
