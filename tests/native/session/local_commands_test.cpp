// current_account, remembered_credentials and sign_out through the command
// table, on a fake shell.
#include "session/local_commands.h"

#include <gtest/gtest.h>

#include "session/register.h"
#include "shell/commands.h"
#include "shell/keychain.h"
#include "stand_in.h"

namespace tl::session {
namespace {

using tl::testing::make_cookie;
using tl::testing::SessionApp;

class LocalCommands : public ::testing::Test {
 protected:
  // The table is filled once per test and holds no app: run_command receives the app as an
  // argument, so one table can serve several apps.
  LocalCommands() : t("service.test:8443") { register_commands(table); }

  // Runs a command as the bridge would, with an empty argument object. It also checks that the
  // command is registered for the main thread, which holds for the three commands tested here.
  platform::BridgeAnswer call(const std::string& name, const platform::WindowPtr& window) {
    const shell::CommandSpec* spec = table.find(name);
    EXPECT_TRUE(spec) << name;
    EXPECT_EQ(spec->thread, shell::CommandThread::main) << name;
    return shell::run_command(*spec, t.app, window, nlohmann::json::object());
  }
  // Marks the shared state as unusable while holding its lock. The temporary lock ends with the
  // statement, so the next command can try the state again and has to take its fallback path.
  void poison() { t.app.state<shell::AppState>().lock()->poison(); }

  SessionApp t;
  shell::CommandTable table;
};

TEST_F(LocalCommands, CurrentAccountAnswersTheRecordOrTheEmptyOne) {
  // Compared as text: the page receives the nine keys in this order.
  const std::string device = shell::device_id();
  // A time that was never set is null, while unset texts are empty strings. Version and device
  // identity are filled in although nobody is signed in.
  EXPECT_EQ(call("current_account", t.main).value.dump(),
            R"({"signedIn":false,"name":"","email":"","role":"","lastValidatedAt":null,)"
            R"("appVersion":"1.0.5","deviceId":")" + device +
                R"(","localEngineAvailable":false,"localEngineVersion":""})");
  // With a poisoned state the answer is still a success, but the whole record is the empty one,
  // including the version and the device identity.
  poison();
  EXPECT_EQ(call("current_account", t.main).value.dump(),
            R"({"signedIn":false,"name":"","email":"","role":"","lastValidatedAt":null,)"
            R"("appVersion":"","deviceId":"","localEngineAvailable":false,"localEngineVersion":""})");
}

TEST_F(LocalCommands, RememberedCredentialsAnswerOnlyTheSignInWindow) {
  auto other = t.shell.add("update-info", "tessolume://app/updates.html");
  const std::string empty = R"({"email":"","password":""})";
  EXPECT_EQ(call("remembered_credentials", t.main).value.dump(), empty);
  // The blanks around the password are part of it and must come back unchanged.
  shell::secure_state_set({"ada@example.test", " pass word ", shell::device_id()});
  EXPECT_EQ(call("remembered_credentials", t.main).value.dump(),
            R"({"email":"ada@example.test","password":" pass word "})");
  // The credentials are stored by now, so the empty answers here come from the window: another
  // window, or none at all, learns nothing.
  EXPECT_EQ(call("remembered_credentials", other).value.dump(), empty);
  EXPECT_EQ(call("remembered_credentials", nullptr).value.dump(), empty);
}

TEST_F(LocalCommands, SignOutClearsTheSessionResetsTheRecordAndShowsTheSignInPage) {
  const std::string device = shell::device_id();
  shell::secure_state_set({"ada@example.test", "pw", device});
  {
    // The block releases the lock before the command runs, since sign_out needs the same state.
    auto lock = t.app.state<shell::AppState>().lock();
    (*lock)->signed_in = true;
    (*lock)->email = "ada@example.test";
    (*lock)->name = "Ada";
    (*lock)->last_validated_at = "then";
    (*lock)->local_engine_available = true;
    (*lock)->local_engine_version = "engine 1 · Python 3.11";
  }
  // One cookie for the service host and one for a foreign host; sign-out must delete the first and
  // leave the second.
  t.shell.cookies.cookies = {make_cookie("tessolume_session", "v", "service.test"),
                             make_cookie("other", "x", "video.test")};
  // The video window shows a foreign page and is closed by the sign-out, while the window with the
  // app's own page stays open.
  t.shell.add("learning-video", "https://video.test/watch");
  t.shell.add("adjust-pair", "tessolume://app/adjust-pair.html");
  // Moves the main window off the sign-in page, so that its address afterwards proves the
  // navigation.
  t.main->load("tessolume://app/projects.html");

  auto answer = call("sign_out", t.main);
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  ASSERT_EQ(t.shell.cookies.cookies.size(), 1u);
  EXPECT_EQ(t.shell.cookies.cookies[0].name, "other");
  EXPECT_FALSE(t.shell.fake("learning-video"));
  EXPECT_TRUE(t.shell.fake("adjust-pair"));
  EXPECT_EQ(t.main->url(), "tessolume://app/index.html");

  shell::AccountStatus status = t.status();
  EXPECT_FALSE(status.signed_in);
  EXPECT_EQ(status.email, "");
  EXPECT_EQ(status.name, "");
  EXPECT_FALSE(status.last_validated_at);
  // The reset clears the account fields but leaves the record with its device identity and
  // version.
  EXPECT_EQ(status.device_id, device);
  EXPECT_EQ(status.app_version, "1.0.5");
  // Only the start-up probe writes the engine fields.
  EXPECT_TRUE(status.local_engine_available);
  EXPECT_EQ(status.local_engine_version, "engine 1 · Python 3.11");
  // Signing out ends the session without forgetting the credentials: the keychain entry stays as
  // it was.
  EXPECT_EQ(shell::secure_state_get(), (shell::SecureKeychainState{"ada@example.test", "pw", device}));
}

TEST_F(LocalCommands, SignOutWithAPoisonedStateStillDeletesAndNavigates) {
  t.shell.cookies.cookies = {make_cookie("tessolume_session", "v", "service.test")};
  t.main->load("tessolume://app/editor.html");
  poison();
  // The record cannot be reset here, yet deleting the cookies and loading the sign-in page do not
  // depend on it, and the command still succeeds.
  auto answer = call("sign_out", t.main);
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(t.shell.cookies.cookies.empty());
  EXPECT_EQ(t.main->url(), "tessolume://app/index.html");

  // Without any service cookie it is the same.
  auto fresh = std::make_unique<SessionApp>("service.test:8443");
  // A second app is needed because the state of the first one stays poisoned.
  const shell::CommandSpec* spec = table.find("sign_out");
  EXPECT_TRUE(shell::run_command(*spec, fresh->app, fresh->main, nlohmann::json::object()).ok);
  EXPECT_EQ(fresh->main->url(), "tessolume://app/index.html");
  EXPECT_FALSE(fresh->status().signed_in);
}

}  // namespace
}  // namespace tl::session
