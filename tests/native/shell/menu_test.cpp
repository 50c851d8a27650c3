/*
 * Checks the application menu as plain data, and the effect of menu ids on a fake shell.
 * describe() flattens a submenu into lines, so that order, labels, ids, roles and accelerators are
 * compared at once. The event tests pass an id to handle_menu_event and then read what the fake
 * windows recorded as loads, scripts and calls. The sign-out tests add cookies and a signed-in
 * status to the same fixture.
 */
#include "shell/menu.h"

#include <gtest/gtest.h>

#include "shell/account_status.h"
#include "shell/fake_shell.h"
#include "platform/keychain.h"
#include "shell/keychain.h"

namespace tl::shell {
namespace {

using platform::MenuItem;
using platform::MenuRole;
using testing::FakeShell;
using Calls = std::vector<std::string>;

// One line per item: "label | id or role | accelerator", "-" for a
// separator, "(disabled)" appended for an item built disabled.
std::vector<std::string> describe(const std::vector<MenuItem>& items) {
  // The switch has no default, so a compiler that checks enumerations can point out a role missing
  // here. The "?" is reached just for a value outside the listed ones.
  auto role_name = [](MenuRole role) -> std::string {
    switch (role) {
      case MenuRole::about: return "about";
      case MenuRole::quit: return "quit";
      case MenuRole::undo: return "undo";
      case MenuRole::redo: return "redo";
      case MenuRole::cut: return "cut";
      case MenuRole::copy: return "copy";
      case MenuRole::paste: return "paste";
      case MenuRole::select_all: return "select_all";
      case MenuRole::fullscreen: return "fullscreen";
      case MenuRole::minimize: return "minimize";
      case MenuRole::maximize: return "maximize";
      case MenuRole::none: return "";
    }
    return "?";
  };
  std::vector<std::string> out;
  for (const MenuItem& m : items) {
    if (m.separator) {
      out.push_back("-");
      continue;
    }
    // The id wins over the role: an item without an id shows its role behind "=", as in "Quit
    // Tessolume | =quit | <Control>q". An item with neither would show a bare "=".
    std::string line = m.label + " | " + (m.id.empty() ? "=" + role_name(m.role) : m.id) + " | " +
                       m.accelerator;
    if (!m.enabled) line += " (disabled)";
    out.push_back(line);
  }
  return out;
}

TEST(BuildAppMenuTest, EveryMenuAndItemInOrder) {
  App app;
  platform::MenuBar bar = build_app_menu(app);
  EXPECT_EQ(bar.about.name, "Tessolume");
  EXPECT_EQ(bar.about.version, "1.0.5");
  EXPECT_FALSE(bar.about.copyright.empty());

  // Blanks count in these lines. An item without an accelerator ends in "| ", and the disabled one
  // has two blanks before "(disabled)": one from the divider and one from the suffix.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"Tessolume",
       {"About Tessolume | =about | ", "-", "Check for Updates… | check_updates | ",
        "Settings… | settings | <Control>comma", "-", "Sign Out | sign_out | ", "-",
        "Quit Tessolume | =quit | <Control>q"}},
      {"File",
       {"Open Font… | open_font | <Control>o", "Open Recent | open_recent |  (disabled)", "-",
        "Close Project | close_project | <Control>w", "-",
        "Export… | export | <Control><Shift>e", "-",
        "Import Project Backup… | import_project_backup | ",
        "Export All Projects… | export_all_projects | "}},
      {"Edit",
       {"Undo | =undo | <Control>z", "Redo | =redo | <Control><Shift>z", "-",
        "Cut | =cut | <Control>x", "Copy | =copy | <Control>c", "Paste | =paste | <Control>v",
        "Select All | =select_all | <Control>a"}},
      {"View", {"Toggle Full Screen | =fullscreen | F11"}},
      {"Window", {"Minimize | =minimize | ", "Maximize | =maximize | "}},
      {"Help", {"Tessolume Help | help | "}},
  };
  // Stops the test on a wrong count, since the loop below indexes bar.menus by the expected size.
  ASSERT_EQ(bar.menus.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bar.menus[i].label, expected[i].first);
    EXPECT_EQ(describe(bar.menus[i].submenu), expected[i].second) << expected[i].first;
  }
}

class MenuEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before device_id() below, which would otherwise answer from the keychain that
    // the previous test left in the cache.
    SECURE_STATE_CACHE.restart(std::make_shared<platform::MemoryKeychain>());
    app.config.service_host = "localhost:47443";
    app.shell = &shell;
    app.register_state<AppState>(signed_out_status(device_id()));
  }
  // Adding a window counts as its first load, so a window that nothing has moved has loads.size()
  // == 1.
  std::shared_ptr<testing::FakeWindow> add_main() {
    return shell.add("main", "tessolume://app/editor.html?desktop_local=1");
  }
  App app;
  FakeShell shell;
};

TEST_F(MenuEventTest, PageItemsMoveMainWithoutRaisingIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"help", "tessolume://app/learning.html"},
      {"close_project", "tessolume://app/projects.html"},
      {"import_project_backup", "tessolume://app/account.html?action=import#backup"},
      {"export_all_projects", "tessolume://app/account.html?action=export#backup"},
  };
  auto main = add_main();
  for (const auto& [id, address] : cases) {
    handle_menu_event(app, id);
    EXPECT_EQ(main->url(), address) << id;
  }
  // calls records show, focus and title changes but no loads, so a window that merely changed its
  // page keeps it empty.
  EXPECT_TRUE(main->calls.empty());
}

TEST_F(MenuEventTest, ExportAndSettingsClickTheirElementsInMain) {
  auto main = add_main();
  handle_menu_event(app, "export");
  handle_menu_event(app, "settings");
  handle_menu_event(app, "export");
  // The "?." turns the click into nothing on a page without that element. The second export is
  // sent like the first: repeats are not held back.
  EXPECT_EQ(main->scripts, (Calls{"document.querySelector('#export-working-copy-trigger')?.click()",
                                  "document.querySelector('[data-open-app-settings]')?.click()",
                                  "document.querySelector('#export-working-copy-trigger')?.click()"}));
  // Clicking must not navigate: the one load is that of add_main().
  EXPECT_EQ(main->loads.size(), 1u);
}

TEST_F(MenuEventTest, CheckForUpdatesOpensTheUpdateWindowOnce) {
  add_main();
  handle_menu_event(app, "check_updates");
  handle_menu_event(app, "check_updates");
  ASSERT_EQ(shell.created.size(), 1u);
  EXPECT_EQ(shell.created[0].label, "update-info");
  EXPECT_EQ(shell.created[0].url, "tessolume://app/updates.html");
  auto update = shell.fake("update-info");
  // These calls come from the second event. Creating the window records none.
  EXPECT_EQ(update->calls, (Calls{"show", "focus"}));
  // The existing window is raised without a reload, so its page keeps its state.
  EXPECT_EQ(update->loads.size(), 1u);
}

// Ids are matched exactly, so another letter case or a trailing blank finds nothing. In the menu,
// quit and about are roles without an id, and open_recent is the disabled item.
TEST_F(MenuEventTest, UnknownAndDisabledIdsDoNothing) {
  auto main = add_main();
  for (const char* id : {"open_recent", "Help", "help ", "", "quit", "about"}) handle_menu_event(app, id);
  EXPECT_EQ(main->loads.size(), 1u);
  EXPECT_TRUE(main->scripts.empty());
  EXPECT_TRUE(main->calls.empty());
  EXPECT_TRUE(shell.created.empty());
}

// Without "main" even sign_out and check_updates stop early: the cookie stays, no window is made
// and the administration window does not take the place of main.
TEST_F(MenuEventTest, WithoutMainEveryItemDoesNothing) {
  shell.cookies.cookies.push_back(testing::make_cookie("tessolume_session", "s1", "localhost", "/"));
  auto other = shell.add("administration", "https://localhost:47443/admin.php");
  for (const char* id : {"help", "close_project", "import_project_backup", "export_all_projects",
                         "export", "settings", "check_updates", "open_font", "sign_out"})
    handle_menu_event(app, id);
  EXPECT_TRUE(shell.created.empty());
  EXPECT_EQ(other->loads.size(), 1u);
  EXPECT_TRUE(other->scripts.empty());
  EXPECT_TRUE(other->calls.empty());
  EXPECT_EQ(shell.cookies.cookies.size(), 1u);
}

// Starts from a signed-in status and four cookies that differ in reach: two on the service host at
// "/", one on the same host under a deeper path and one on another host. Signing out should remove
// the first two.
class MenuSignOutTest : public MenuEventTest {
 protected:
  void SetUp() override {
    // Runs first because it registers the AppState that is filled in below.
    MenuEventTest::SetUp();
    auto& cookies = shell.cookies.cookies;
    cookies.push_back(testing::make_cookie("tessolume_session", "s1", "localhost", "/"));
    cookies.push_back(testing::make_cookie("remember", "r1", "localhost", "/"));
    cookies.push_back(testing::make_cookie("deep", "d1", "localhost", "/desktop-app"));
    cookies.push_back(testing::make_cookie("elsewhere", "e1", "other.example", "/"));
    // Held until the end of SetUp, so the lock is free again when a test sends its event.
    auto lock = app.state<AppState>().lock();
    AccountStatus& status = **lock;
    status.signed_in = true;
    status.name = "Ada";
    status.email = "ada@example.com";
    status.role = "admin";
    status.last_validated_at = "2026-01-02T03:04:05Z";
    status.local_engine_available = true;
    status.local_engine_version = "tessolume-engine 1.0 · Python 3.11";
  }
  // Names come in the order in which the cookies were added, and the expectations rely on that
  // order.
  std::vector<std::string> cookie_names() {
    std::vector<std::string> names;
    for (const auto& c : shell.cookies.cookies) names.push_back(c.name);
    return names;
  }
};

TEST_F(MenuSignOutTest, DeletesTheServiceRootCookiesResetsTheStatusAndShowsSignIn) {
  auto main = add_main();
  auto video = shell.add("learning-video", "https://video.example/watch?v=a");
  handle_menu_event(app, "sign_out");

  // Cookies are asked for by the root address of the service. One limited to /desktop-app does not
  // apply there, which is why "deep" survives.
  EXPECT_EQ(shell.cookies.asked_for, (Calls{"https://localhost:47443/"}));
  EXPECT_EQ(cookie_names(), (Calls{"deep", "elsewhere"}));
  // Taken after the event has been handled, because signing out resets this same state.
  auto lock = app.state<AppState>().lock();
  ASSERT_TRUE(lock);
  const AccountStatus& status = **lock;
  EXPECT_FALSE(status.signed_in);
  EXPECT_EQ(status.name, "");
  EXPECT_EQ(status.email, "");
  EXPECT_EQ(status.role, "");
  EXPECT_FALSE(status.last_validated_at);
  EXPECT_EQ(status.app_version, "1.0.5");
  // The identity belongs to the device and not to the account, so it outlives the sign-out.
  EXPECT_EQ(status.device_id, device_id());
  // The engine's verdict belongs to the start-up probe; signing out keeps it.
  EXPECT_TRUE(status.local_engine_available);
  EXPECT_EQ(status.local_engine_version, "tessolume-engine 1.0 · Python 3.11");

  EXPECT_EQ(main->url(), "tessolume://app/index.html");
  EXPECT_TRUE(main->calls.empty());
  // Signing out moves main alone; the video window stays open and is not raised.
  EXPECT_TRUE(shell.fake("learning-video"));
  EXPECT_TRUE(video->calls.empty());
}

TEST_F(MenuSignOutTest, APoisonedStatusIsSkippedButCookiesAndNavigationStillHappen) {
  app.state<AppState>().lock()->poison();
  auto main = add_main();
  handle_menu_event(app, "sign_out");
  EXPECT_EQ(cookie_names(), (Calls{"deep", "elsewhere"}));
  // Signing out skips the poisoned status and leaves it poisoned, while the steps around it still
  // take effect.
  EXPECT_TRUE(app.state<AppState>().poisoned());
  EXPECT_EQ(main->url(), "tessolume://app/index.html");
}

TEST_F(MenuSignOutTest, RefusedDeletionsDoNotStopTheSignOut) {
  shell.cookies.refuse_deletes = true;
  auto main = add_main();
  handle_menu_event(app, "sign_out");
  // The refusals keep all four cookies, yet the local status is reset and main shows the sign-in
  // page.
  EXPECT_EQ(cookie_names().size(), 4u);
  EXPECT_FALSE((*app.state<AppState>().lock())->signed_in);
  EXPECT_EQ(main->url(), "tessolume://app/index.html");
}

}  // namespace
}  // namespace tl::shell
