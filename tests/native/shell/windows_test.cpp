/*
 * Runs the window commands from a name and JSON arguments to the answer, against a fake shell.
 * call() sends a command through the table filled in SetUp; the tests then compare the answer with
 * the windows that were created, loaded or raised. Some commands move the existing "main" window,
 * others make a window with a fixed label once and reuse it afterwards. Addresses of outside pages
 * come from the configuration, which the refusal tests change to provoke errors.
 */
#include "shell/windows.h"

#include <gtest/gtest.h>

#include "shell/fake_shell.h"

namespace tl::shell {
namespace {

using platform::BridgeAnswer;
using testing::FakeShell;
using Calls = std::vector<std::string>;

class WindowCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.config.service_host = "localhost:47443";
    // Source of the video and analytics addresses. Tests that replace it with an empty object
    // expect an address error.
    app.config.raw = Json::parse(R"({
      "videoSite": {"mainHost": "video.example"},
      "analyticsConsoleUrl": "https://analytics.example/console?x=1"
    })");
    app.shell = &shell;
    register_window_commands(table);
  }

  BridgeAnswer call(const std::string& name, Json args = Json::object(),
                    platform::WindowPtr caller = nullptr) {
    // Preset to a failure, so a command that does not answer is noticed instead of passing for a
    // success.
    BridgeAnswer answer = BridgeAnswer::failure("no answer");
    // The callback writes to a local variable, so this helper suits commands that answer before
    // dispatch_command returns.
    dispatch_command(table, app, {name, std::move(args), std::move(caller)},
                     [&](BridgeAnswer a) { answer = std::move(a); });
    return answer;
  }

  std::shared_ptr<testing::FakeWindow> add_main() {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.url = "tessolume://app/index.html";
    return shell.add(spec);
  }

  App app;
  FakeShell shell;
  CommandTable table;
};

// Expected values for one outside window, in the order in which the tests list them: the two sizes
// come before the two minimum sizes.
struct OutsideSpec {
  const char* label;
  const char* title;
  const char* url;
  int width, height, min_width, min_height;
};

// A window of an outside page: its sizes, no bridge, the shell's defaults.
void expect_outside_window(const platform::WindowSpec& spec, const OutsideSpec& expected) {
  EXPECT_EQ(spec.label, expected.label);
  EXPECT_EQ(spec.title, expected.title);
  EXPECT_EQ(spec.url, expected.url);
  EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(expected.width, expected.height));
  EXPECT_EQ(spec.min_width, expected.min_width);
  EXPECT_EQ(spec.min_height, expected.min_height);
  // The bridge carries commands from a page to the application; a page from outside gets none,
  // unlike the update window.
  EXPECT_FALSE(spec.bridge) << expected.label;
  EXPECT_FALSE(spec.centered) << expected.label;
}

TEST_F(WindowCommandsTest, EveryWindowCommandRunsOnTheMainThread) {
  for (const char* name : {"open_projects", "open_member_account", "open_invoices",
                           "open_backup_transfer", "open_community_forum", "open_admin_page",
                           "open_learning_video"}) {
    const CommandSpec* spec = table.find(name);
    // Stops the test when a command is not registered, because the next line follows the pointer.
    ASSERT_TRUE(spec) << name;
    EXPECT_EQ(spec->thread, CommandThread::main) << name;
  }
  // Catches a command that was added to the table but not to the list above.
  EXPECT_EQ(table.size(), 7u);
}

TEST_F(WindowCommandsTest, NavigationCommandsMoveMainAndRaiseItAsEachSays) {
  struct Case {
    const char* command;
    const char* address;
    Calls calls;
  };
  // The last column holds the expected calls in order: an empty list means that the page changes
  // without raising the window, and show has to come before focus.
  const Case cases[] = {
      {"open_projects", "tessolume://app/projects.html", {}},
      {"open_member_account", "tessolume://app/account.html#member", {"focus"}},
      {"open_invoices", "tessolume://app/account.html#invoices", {"focus"}},
      {"open_backup_transfer", "tessolume://app/account.html#backup", {"focus"}},
      {"open_community_forum", "tessolume://app/forum.html", {"show", "focus"}},
  };
  for (const Case& c : cases) {
    // Gives each case a new main, so calls recorded for one command do not pile up in the next
    // comparison.
    shell.forget("main");
    auto main = add_main();
    // Sent from another window: it is "main" that moves, never the caller.
    auto caller = shell.add("update-info", "tessolume://app/updates.html");
    BridgeAnswer answer = call(c.command, Json::object(), caller);
    EXPECT_TRUE(answer.ok) << c.command << ": " << answer.error;
    // Success carries a JSON null as its value.
    EXPECT_EQ(answer.value, nullptr) << c.command;
    EXPECT_EQ(main->url(), c.address) << c.command;
    EXPECT_EQ(main->calls, c.calls) << c.command;
    // The one load is the caller's own creation.
    EXPECT_EQ(caller->loads.size(), 1u) << c.command;
  }
}

TEST_F(WindowCommandsTest, NavigationCommandsWithoutMainFail) {
  for (const char* name : {"open_projects", "open_member_account", "open_invoices",
                           "open_backup_transfer", "open_community_forum"}) {
    BridgeAnswer answer = call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.error, "The main window is unavailable.") << name;
  }
  // A missing main is reported and not replaced by a new window.
  EXPECT_TRUE(shell.created.empty());
}

TEST_F(WindowCommandsTest, AdministrationPagesAreFoundOnTheServiceHost) {
  // Five addresses are built on the service host; the analytics one is taken whole from the
  // settings, with its query kept.
  const std::pair<const char*, const char*> cases[] = {
      {"administration", "https://localhost:47443/admin.php"},
      {"forum", "https://localhost:47443/admin.php?view=forum"},
      {"ghost", "https://localhost:47443/ghost-users.php"},
      {"tasks", "https://localhost:47443/admin-tasks.php"},
      {"storage", "https://localhost:47443/admin-storage-cleanup.php"},
      {"analytics", "https://analytics.example/console?x=1"},
  };
  for (const auto& [page, address] : cases)
    EXPECT_EQ(administration_address(app.config, page), address) << page;
}

// Page names are matched exactly, without trimming or changing letter case. The rows with a bad
// host or empty settings use known page names, so their error comes from the address and not from
// the name.
TEST_F(WindowCommandsTest, AdministrationRefusals) {
  struct Case {
    const char* what;
    const char* service_host;
    Json settings;
    const char* page;
    const char* error;
  };
  // A copy, because the loop overwrites app.config.raw with the settings of each case.
  const Json normal = app.config.raw;
  const Case cases[] = {
      {"other letter case", "localhost:47443", normal, "Forum", "Unknown administration page."},
      {"trailing blank", "localhost:47443", normal, "forum ", "Unknown administration page."},
      {"leading blank", "localhost:47443", normal, " forum", "Unknown administration page."},
      {"empty", "localhost:47443", normal, "", "Unknown administration page."},
      {"a file name", "localhost:47443", normal, "admin.php", "Unknown administration page."},
      {"malformed host", "local host", normal, "forum", "Invalid administration address."},
      {"no host", "", normal, "ghost", "Invalid administration address."},
      {"no analytics setting", "localhost:47443", Json::object(), "analytics",
       "Invalid administration address."},
  };
  for (const Case& c : cases) {
    app.config.service_host = c.service_host;
    app.config.raw = c.settings;
    // A braced list of pairs that start with a string becomes a JSON object, here {"page": ...}.
    BridgeAnswer answer = call("open_admin_page", {{"page", c.page}});
    EXPECT_FALSE(answer.ok) << c.what;
    EXPECT_EQ(answer.error, c.error) << c.what;
  }
  EXPECT_TRUE(shell.created.empty());
}

TEST_F(WindowCommandsTest, AdministrationWindowIsMadeOnceThenReused) {
  ASSERT_TRUE(call("open_admin_page", {{"page", "forum"}}).ok);
  ASSERT_EQ(shell.created.size(), 1u);
  expect_outside_window(shell.created[0], {"administration", "Tessolume · Administration",
                                           "https://localhost:47443/admin.php?view=forum", 1180,
                                           820, 760, 600});

  ASSERT_TRUE(call("open_admin_page", {{"page", "ghost"}}).ok);
  EXPECT_EQ(shell.created.size(), 1u);
  auto window = shell.fake("administration");
  EXPECT_EQ(window->url(), "https://localhost:47443/ghost-users.php");
  // Both calls come from the second command. The title stays the same for all pages, so no "title"
  // call is expected here.
  EXPECT_EQ(window->calls, (Calls{"show", "focus"}));
  EXPECT_EQ(window->title(), "Tessolume · Administration");
}

TEST_F(WindowCommandsTest, VideoIdentifiers) {
  for (const char* id : {"dQw4w9WgXcQ", "a", "---", "___", "AZaz09-_"}) {
    EXPECT_EQ(learning_video_address(app.config, id), std::string("https://video.example/watch?v=") + id)
        << id;
  }
  // Besides blanks and letters outside ASCII, these hold characters with a meaning in an address:
  // "a#b", for one, would cut the identifier short at the fragment.
  for (const char* id : {"", "a b", "a.b", "a/b", "caf\xc3\xa9", "a?b", "a\n", "a#b", "%41"}) {
    BridgeAnswer answer = call("open_learning_video", {{"videoId", id}, {"title", "T"}});
    EXPECT_EQ(answer.error, "The video identifier is invalid.") << id;
  }
  // "abc" is a valid identifier, so the error now comes from the missing video host.
  app.config.raw = Json::object();
  EXPECT_EQ(call("open_learning_video", {{"videoId", "abc"}, {"title", "T"}}).error,
            "The video address is invalid.");
  EXPECT_TRUE(shell.created.empty());
}

TEST_F(WindowCommandsTest, LearningVideoWindowIsMadeOnceThenReloadedAndRetitled) {
  ASSERT_TRUE(call("open_learning_video", {{"videoId", "first-1"}, {"title", "Start"}}).ok);
  ASSERT_EQ(shell.created.size(), 1u);
  expect_outside_window(shell.created[0], {"learning-video", "Tessolume Learning · Start",
                                           "https://video.example/watch?v=first-1", 1080, 760,
                                           720, 520});

  ASSERT_TRUE(call("open_learning_video", {{"videoId", "second_2"}, {"title", ""}}).ok);
  EXPECT_EQ(shell.created.size(), 1u);
  auto window = shell.fake("learning-video");
  EXPECT_EQ(window->url(), "https://video.example/watch?v=second_2");
  // An empty title is accepted and leaves the prefix with its trailing blank.
  EXPECT_EQ(window->title(), "Tessolume Learning · ");
  // The title is changed before the window is raised, so it does not come forward under the old
  // one.
  EXPECT_EQ(window->calls, (Calls{"title", "show", "focus"}));
}

TEST_F(WindowCommandsTest, VideoArgumentsAreDecodedInDeclaredOrder) {
  // Both arguments have the wrong type, but the answer names just the first declared one: decoding
  // stops at the first error.
  EXPECT_EQ(call("open_learning_video", {{"videoId", 1}, {"title", 2}}).error,
            "invalid args `videoId` for command `open_learning_video`: invalid type: integer `1`, "
            "expected a string");
  // Here videoId decodes, so the missing title is the first error. The command itself does not run
  // and no window is made.
  EXPECT_EQ(call("open_learning_video", {{"videoId", "abc"}}).error,
            "invalid args `title` for command `open_learning_video`: command open_learning_video "
            "missing required key title");
  EXPECT_EQ(call("open_admin_page").error,
            "invalid args `page` for command `open_admin_page`: command open_admin_page missing "
            "required key page");
  EXPECT_TRUE(shell.created.empty());
}

TEST_F(WindowCommandsTest, InfoWindowIsOnlyRaisedWhenItExists) {
  open_update_window(app);
  ASSERT_EQ(shell.created.size(), 1u);
  const platform::WindowSpec& spec = shell.created[0];
  EXPECT_EQ(spec.label, "update-info");
  EXPECT_EQ(spec.title, "Tessolume Updates");
  EXPECT_EQ(spec.url, "tessolume://app/updates.html");
  EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(520, 560));
  // Zero in both fields means that no minimum size was asked for.
  EXPECT_FALSE(spec.min_width || spec.min_height);
  EXPECT_TRUE(spec.bridge);

  // Title, page and size all differ from the first call, so the checks below would show any of the
  // first two being applied to the existing window.
  open_info_window(app, "update-info", "Another title", "other.html", 10, 10);
  auto window = shell.fake("update-info");
  EXPECT_EQ(shell.created.size(), 1u);
  EXPECT_EQ(window->loads.size(), 1u);
  EXPECT_EQ(window->title(), "Tessolume Updates");
  EXPECT_EQ(window->calls, (Calls{"show", "focus"}));
}

// A leading slash is optional and does not double the one after the host; query and fragment pass
// through unchanged.
TEST(PageAddressTest, PagesAreAddressedOnThePageOrigin) {
  EXPECT_EQ(page_address("index.html"), "tessolume://app/index.html");
  EXPECT_EQ(page_address("/projects.html"), "tessolume://app/projects.html");
  EXPECT_EQ(page_address("account.html?action=import#backup"),
            "tessolume://app/account.html?action=import#backup");
}

}  // namespace
}  // namespace tl::shell
