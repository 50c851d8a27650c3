#include "account/forum.h"

#include <gtest/gtest.h>

#include "account/register.h"
#include "session/stand_in.h"
#include "shell/commands.h"

namespace tl::account {
namespace {

using nlohmann::json;
using tl::testing::logged_header;
using tl::testing::make_cookie;
using tl::testing::SessionApp;
using tl::testing::StandIn;

TEST(ForumQueryTest, KeysInTheirOrderStringsAsTextOthersAsJson) {
  // nlohmann's json sorts object keys, so limit precedes search in the input; the expected query
  // has search first, which shows that forum_query sets the order itself. The key "other" is
  // dropped, null and [1] appear as their JSON text, and parameters that are not an object add
  // nothing.
  const std::pair<json, std::string> cases[] = {
      {json{{"limit", 10}, {"search", "a b&c"}, {"other", 1}}, "view=topics&search=a+b%26c&limit=10"},
      {json{{"topicId", 7}, {"offset", 0}, {"category", ""}, {"search", nullptr}},
       "view=topics&category=&search=null&offset=0&topicId=7"},
      {json{{"limit", true}, {"category", json::array({1})}}, "view=topics&category=%5B1%5D&limit=true"},
      {json::array({1, 2}), "view=topics"},
      {json("search"), "view=topics"},
  };
  for (const auto& [parameters, query] : cases) EXPECT_EQ(forum_query("topics", parameters), query) << parameters;
  EXPECT_EQ(forum_query("topic", json{{"topicId", "12"}}), "view=topic&topicId=12");
  // View names are matched exactly, so "Topics" is unknown too. ADD_FAILURE catches a call that
  // returns without throwing, which would otherwise pass unnoticed.
  for (const char* view : {"thread", "", "Topics"}) {
    try {
      forum_query(view, json::object());
      ADD_FAILURE() << view;
    } catch (const shell::CommandError& e) {
      EXPECT_STREQ(e.what(), kUnknownForumView);
    }
  }
  // The service's own sentence is used when the body is JSON with a text in error; HTML or the
  // number 5 gives the fallback.
  EXPECT_EQ(forum_service_error(R"({"error":"Closed."})", "fixed"), "Closed.");
  EXPECT_EQ(forum_service_error("<html>", "fixed"), "fixed");
  EXPECT_EQ(forum_service_error(R"({"error":5})", "fixed"), "fixed");
}

class ForumCommandTest : public ::testing::Test {
 protected:
  // The fixture is new for each test but the service is shared, so it is reset first. The reset's
  // answer holds the email that seed_session needs, which fixes the order of these steps.
  void SetUp() override {
    demo_ = service_.reset();
    cookie_ = service_.seed_session(demo_["email"]);
    session_.shell.cookies.cookies.push_back(make_cookie("tessolume_session", cookie_, "localhost"));
  }

  // Runs a command and gives its success with either its value or its error. The table is built
  // once, on the first call. The name must be registered, because the result of find is
  // dereferenced unchecked.
  std::pair<bool, json> call(const std::string& name, const json& args) {
    static shell::CommandTable table = [] {
      shell::CommandTable t;
      register_commands(t);
      return t;
    }();
    auto answer = shell::run_command(*table.find(name), session_.app, session_.main, args);
    if (answer.ok) return {true, answer.value};
    return {false, answer.error};
  }

  StandIn& service_ = StandIn::shared();
  SessionApp session_;
  json demo_;
  std::string cookie_;
};

TEST_F(ForumCommandTest, AnUnknownViewSendsNothing) {
  auto [ok, answer] = call("forum_get", {{"view", "thread"}, {"parameters", json::object()}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(answer, "Unknown forum view.");
  // The empty log shows that the view is refused before a request is made.
  EXPECT_TRUE(service_.requests(kForumEndpoint).empty());
}

TEST_F(ForumCommandTest, ReadingSendsTheQueryAndTheMemberHeaders) {
  auto [ok, answer] =
      call("forum_get", {{"view", "topics"}, {"parameters", {{"limit", 10}, {"search", "Welcome"}, {"other", 1}}}});
  ASSERT_TRUE(ok) << answer;
  ASSERT_EQ(answer["topics"].size(), 1u);
  EXPECT_EQ(answer["topics"][0]["subject"], "Welcome to the Tessolume community");
  auto log = service_.requests(kForumEndpoint);
  // A fatal check, because the lines below index log[0].
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["target"], std::string("/") + kForumEndpoint + "?view=topics&search=Welcome&limit=10");
  EXPECT_EQ(logged_header(log[0], "Cookie"), "tessolume_session=" + cookie_);
  EXPECT_EQ(logged_header(log[0], "X-Tessolume-Desktop"), "1");
  EXPECT_EQ(logged_header(log[0], "User-Agent"), "Tessolume Desktop/1.0.5");

  // Writing posts the payload as JSON; the service's refusal is its text.
  auto [written, refusal] = call("forum_action", {{"payload", {{"action", "createReply"}, {"topicId", 1},
                                                              {"bodyHtml", "<p>hi</p>"}, {"images", json::array()}}}});
  EXPECT_FALSE(written);
  EXPECT_EQ(refusal, "Choose your permanent Forum Nickname in Member account before publishing a post.");
  auto posts = service_.requests(kForumEndpoint);
  // The log still holds the earlier forum_get, so the post is the second entry.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1]["method"], "POST");
  EXPECT_EQ(posts[1]["target"], std::string("/") + kForumEndpoint);
  EXPECT_EQ(logged_header(posts[1], "Content-Type"), "application/json");
  EXPECT_EQ(json::parse(posts[1]["bodyText"].get<std::string>())["bodyHtml"], "<p>hi</p>");
}

TEST_F(ForumCommandTest, FailureSentences) {
  const json topics = {{"view", "topics"}, {"parameters", json::object()}};
  const json vote = {{"payload", {{"action", "vote"}}}};
  struct Case {
    json script;
    const char* command;
    json args;
    std::string sentence;
  };
  // A text in the JSON error is passed on as it is; without one, each command has its own fixed
  // sentence. A 200 answer must be JSON to its end, so {"a":1} followed by more text is invalid. A
  // 302 counts as a failed load.
  const Case cases[] = {
      {{{"status", 500}, {"json", {{"error", "The forum is resting."}}}}, "forum_get", topics, "The forum is resting."},
      {{{"status", 502}, {"body", "<html>bad gateway</html>"}}, "forum_get", topics, kForumNotLoaded},
      {{{"status", 400}, {"body", "nope"}}, "forum_action", vote, kForumActionFailed},
      {{{"status", 200}, {"body", "<html>not json</html>"}}, "forum_get", topics, kForumInvalidResponse},
      {{{"status", 200}, {"body", "{\"a\":1} trailing"}}, "forum_action", vote, kForumInvalidResponse},
      {{{"drop", true}}, "forum_get", topics, kForumUnreachable},
      {{{"status", 302}, {"headers", {{"Location", "https://localhost:1/"}}}, {"body", ""}}, "forum_get", topics,
       kForumNotLoaded},
  };
  for (const auto& c : cases) {
    // The path is the same for each case, so it is added to a copy and the table stays short.
    json script = c.script;
    script["path"] = kForumEndpoint;
    service_.script(script);
    auto [ok, answer] = call(c.command, c.args);
    EXPECT_FALSE(ok) << c.script;
    EXPECT_EQ(answer, c.sentence) << c.script;
  }
  // Without a cookie both commands must stop before sending. The log is cleared as well, because
  // the cases above have filled it and the last check expects it empty.
  session_.shell.cookies.cookies.clear();
  service_.control("DELETE", "requests");
  for (const auto& [name, args] : {std::pair<const char*, json>{"forum_get", topics}, {"forum_action", vote}}) {
    auto [ok, answer] = call(name, args);
    EXPECT_EQ(answer, "Sign in again to manage your account.") << name;
  }
  EXPECT_TRUE(service_.requests(kForumEndpoint).empty());
}

}  // namespace
}  // namespace tl::account
