// check_for_update, install_update_and_relaunch and the start-up check on a
// scripted updater.
#include <gtest/gtest.h>

#include "account/register.h"
#include "account/updates.h"
#include "shell/commands.h"
#include "shell/fake_shell.h"
#include "shell/windows.h"

namespace tl::account {
namespace {

using platform::ScriptedUpdater;
using platform::UpdateRelease;

// Connects the update commands to a fake shell and a scripted updater. Tests set the updater's
// answers, run a command, then look at its answer, the updater's recorded calls and the scripts
// sent to the window.
struct UpdateApp {
  UpdateApp() {
    app.shell = &shell;
    app.provide<platform::Updater>(updater);
    window = shell.add("update-info", "tessolume://app/updates.html");
    shell::CommandTable table;
    register_commands(table);
    // The specs are copied because the table lives only as long as the constructor.
    check = *table.find("check_for_update");
    install = *table.find("install_update_and_relaunch");
  }
  platform::BridgeAnswer run(const shell::CommandSpec& spec) {
    // The fake window is passed as the calling window, so progress scripts end up in its scripts
    // list.
    return shell::run_command(spec, app, window, nlohmann::json::object());
  }
  shell::App app;
  testing::FakeShell shell;
  std::shared_ptr<testing::FakeWindow> window;
  std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
  shell::CommandSpec check, install;
};

UpdateRelease release_106(std::optional<std::string> notes = "Faster kerning.") {
  return {"1.0.6", std::move(notes), "2026-03-01T23:30:00-05:00", "https://h/r.zip", "sig"};
}

TEST(CheckForUpdateTest, AnswersTheStatusWithItsMembersInOrder) {
  UpdateApp u;
  EXPECT_EQ(u.check.thread, shell::CommandThread::async);
  auto none = u.run(u.check);
  ASSERT_TRUE(none.ok) << none.error;
  // Comparing the dumped text rather than single values also fixes the order of the members, and
  // shows that missing values are sent as null instead of being left out.
  EXPECT_EQ(none.value.dump(),
            R"({"installedVersion":"1.0.5","available":false,"version":null,"notes":null,"publishedAt":null})");

  u.updater->check_answer = std::optional<UpdateRelease>(release_106());
  auto some = u.run(u.check);
  ASSERT_TRUE(some.ok);
  EXPECT_EQ(some.value.dump(),
            R"({"installedVersion":"1.0.5","available":true,"version":"1.0.6","notes":"Faster kerning.",)"
            R"("publishedAt":"2026-03-01T23:30:00-05:00"})");

  u.updater->check_answer = std::optional<UpdateRelease>(release_106(std::nullopt));
  EXPECT_EQ(u.run(u.check).value["notes"], nullptr);

  // A failed check must reach the page as an error with the updater's own text, not as "nothing
  // available".
  u.updater->check_answer = platform::Failure{platform::kUpdateFeedUnavailable};
  auto failed = u.run(u.check);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, platform::kUpdateFeedUnavailable);
}

TEST(CheckForUpdateTest, WithoutAnUpdaterAnswersItsOwnSentence) {
  // No updater is provided to this app, so the command has to notice that itself and answer with a
  // sentence instead of failing on a missing service.
  shell::App app;
  shell::CommandTable table;
  register_commands(table);
  auto answer = shell::run_command(*table.find("check_for_update"), app, nullptr, nlohmann::json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, kUpdaterUnavailable);
}

TEST(InstallUpdateTest, ReportsProgressThenInstallsAndRelaunches) {
  UpdateApp u;
  u.updater->check_answer = std::optional<UpdateRelease>(release_106());
  // The updater reports single chunks, but the page is given running sums: 65536, then 131072,
  // then 132072, which equals the total.
  u.updater->chunks = {65536, 65536, 1000};
  u.updater->total = 132072;
  auto answer = u.run(u.install);
  ASSERT_TRUE(answer.ok) << answer.error;
  // The optional call in each script does nothing when the page has not defined the hook. The
  // installing hook must come after the last progress report.
  EXPECT_EQ(u.window->scripts, (std::vector<std::string>{
                                   "window.TL_UPDATE_PROGRESS?.(65536,132072)",
                                   "window.TL_UPDATE_PROGRESS?.(131072,132072)",
                                   "window.TL_UPDATE_PROGRESS?.(132072,132072)",
                                   "window.TL_UPDATE_INSTALLING?.()",
                               }));
  // The install command runs its own check first and does not depend on an earlier
  // check_for_update.
  EXPECT_EQ(u.updater->calls,
            (std::vector<std::string>{"check", "download", "verify", "install", "relaunch"}));
}

TEST(InstallUpdateTest, EachFailureStopsWithTheUpdatersText) {
  struct Case {
    const char* what;
    std::function<void(ScriptedUpdater&)> arrange;
    std::string error;
    std::vector<std::string> calls;
    // Tells whether the installing hook was the last script sent. It goes out once the download is
    // complete, so a refused signature still has it while a failed download does not.
    bool installing_hook;
  };
  // In each case the list of calls ends with the step that failed, which proves that later steps
  // were not tried. Above all, install must not follow a refused signature.
  const Case cases[] = {
      {"nothing newer", [](ScriptedUpdater&) {}, kAlreadyUpToDate, {"check"}, false},
      {"the feed", [](ScriptedUpdater& s) { s.check_answer = platform::Failure{"feed down"}; },
       "feed down", {"check"}, false},
      {"the download",
       [](ScriptedUpdater& s) {
         s.check_answer = std::optional<UpdateRelease>(release_106());
         s.download_error = platform::kUpdateDownloadFailed;
       },
       platform::kUpdateDownloadFailed, {"check", "download"}, false},
      {"the signature",
       [](ScriptedUpdater& s) {
         s.check_answer = std::optional<UpdateRelease>(release_106());
         s.verify_error = platform::kUpdateSignatureInvalid;
       },
       platform::kUpdateSignatureInvalid, {"check", "download", "verify"}, true},
      {"the installation",
       [](ScriptedUpdater& s) {
         s.check_answer = std::optional<UpdateRelease>(release_106());
         s.install_error = platform::kUpdateBuildTree;
       },
       platform::kUpdateBuildTree, {"check", "download", "verify", "install"}, true},
  };
  for (const auto& c : cases) {
    // A new app for each case starts with empty call and script lists.
    UpdateApp u;
    c.arrange(*u.updater);
    auto answer = u.run(u.install);
    EXPECT_FALSE(answer.ok) << c.what;
    EXPECT_EQ(answer.error, c.error) << c.what;
    EXPECT_EQ(u.updater->calls, c.calls) << c.what;
    // The list is empty when the command stops before any script is sent, and back() may not be
    // called then.
    bool hook = !u.window->scripts.empty() && u.window->scripts.back() == "window.TL_UPDATE_INSTALLING?.()";
    EXPECT_EQ(hook, c.installing_hook) << c.what;
  }
}

TEST(CheckUpdateAtStartTest, OpensTheUpdateWindowOnlyForANewerRelease) {
  struct Case {
    platform::Result<std::optional<UpdateRelease>> answer;
    bool opens;
  };
  // At start-up a failed check is treated like having no newer release: no window opens and the
  // user is not disturbed.
  const Case cases[] = {
      {std::optional<UpdateRelease>{}, false},
      {platform::Failure{"no network"}, false},
      {std::optional<UpdateRelease>(release_106()), true},
  };
  for (const auto& c : cases) {
    shell::App app;
    testing::FakeShell shell;
    app.shell = &shell;
    auto updater = std::make_shared<ScriptedUpdater>();
    updater->check_answer = c.answer;
    app.provide<platform::Updater>(updater);
    check_update_at_start(app);
    // This has to be an ASSERT, because the checks below read the first created window.
    ASSERT_EQ(shell.created.size(), c.opens ? 1u : 0u);
    if (c.opens) {
      EXPECT_EQ(shell.created[0].label, "update-info");
      EXPECT_EQ(shell.created[0].title, "Tessolume Updates");
      EXPECT_EQ(shell.created[0].width, 520);
      EXPECT_EQ(shell.created[0].height, 560);
    }
  }
}

}  // namespace
}  // namespace tl::account
