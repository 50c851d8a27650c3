/*
 * Checks which addresses a window may move to, and when such a move hides the adjusted-pairs
 * window. A test adds fake windows, passes a request to guard_navigation and reads both its answer
 * and what happened to the "adjust-pair" window. In the table the answer goes with the scheme and
 * the hiding with the path, so the two results are listed separately.
 */
#include "shell/navigation.h"

#include <gtest/gtest.h>

#include "shell/fake_shell.h"

namespace tl::shell {
namespace {

using testing::FakeShell;

struct GuardCase {
  const char* url;
  bool allowed;
  bool keeps_adjust_pair;  // the adjusted-pairs window stays visible
};

class GuardNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override { app.shell = &shell; }
  App app;
  FakeShell shell;
};

// Query and fragment do not count when the editor page is recognised, but its path must match in
// full: "/editor.html/" and "/sub/editor.html" hide the pairs window. A blob address is refused
// although it contains the page origin, because its own scheme is blob.
TEST(GuardNavigationTableTest, MainShowsOnlyThePageSchemeDataAndAbout) {
  const GuardCase cases[] = {
      {"tessolume://app/index.html", true, false},
      {"tessolume://app/editor.html", true, true},
      {"tessolume://app/editor.html?desktop_local=1", true, true},
      {"tessolume://app/editor.html#pairs", true, true},
      {"tessolume://app/editor.htm", true, false},
      {"tessolume://app/editor.html/", true, false},
      {"tessolume://app/sub/editor.html", true, false},
      {"TESSOLUME://app/projects.html", true, false},
      {"tessolume://other-host/projects.html", true, false},
      {"about:blank", true, false},
      {"data:text/html,%3Cp%3Ehi%3C/p%3E", true, false},
      {"https://localhost:47443/login.php", false, false},
      {"https://www.youtube.com/watch?v=abc", false, false},
      {"https://app/editor.html", false, true},
      {"http://app/index.html", false, false},
      {"blob:tessolume://app/6a1c4d0e-0000-4000-8000-000000000000", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"not a url", false, false},
  };
  for (const GuardCase& c : cases) {
    // New windows for each case: a window hidden by one case would otherwise spoil the next.
    App app;
    FakeShell shell;
    app.shell = &shell;
    auto main = shell.add("main", "tessolume://app/index.html");
    auto adjust = shell.add("adjust-pair", "tessolume://app/adjust-pair.html");
    EXPECT_EQ(guard_navigation(app, *main, {c.url, true, false}), c.allowed) << c.url;
    EXPECT_EQ(adjust->visible, c.keeps_adjust_pair) << c.url;
    // One recorded call is the hiding itself. It also happens for refused addresses, such as "not
    // a url".
    EXPECT_EQ(adjust->calls.size(), c.keeps_adjust_pair ? 0u : 1u) << c.url;
  }
}

TEST_F(GuardNavigationTest, MainOpensNoNewWindows) {
  auto main = shell.add("main", "tessolume://app/index.html");
  // As an ordinary move this address is allowed; the last value, which asks for a new window, is
  // what gets it refused.
  EXPECT_FALSE(guard_navigation(app, *main, {"tessolume://app/projects.html", true, true}));
  EXPECT_FALSE(guard_navigation(app, *main, {"https://localhost:47443/", true, true}));
}

TEST_F(GuardNavigationTest, OtherWindowsAreNeverRefusedAndHideNothing) {
  auto adjust = shell.add("adjust-pair", "tessolume://app/adjust-pair.html");
  for (const char* label : {"update-info", "administration", "learning-video", "adjust-pair"}) {
    auto window = shell.add(label, "");
    for (const char* url : {"https://www.youtube.com/watch?v=abc", "file:///tmp/x", "about:blank",
                            "tessolume://app/projects.html"})
      EXPECT_TRUE(guard_navigation(app, *window, {url, true, false})) << label << " " << url;
  }
  // From main, about:blank and projects.html do hide this window, so the effect depends on which
  // window moves.
  EXPECT_TRUE(adjust->calls.empty());
}

TEST_F(GuardNavigationTest, WithoutTheAdjustedPairsWindowNothingIsHidden) {
  auto main = shell.add("main", "tessolume://app/index.html");
  EXPECT_TRUE(guard_navigation(app, *main, {"tessolume://app/projects.html", true, false}));
  // Looking for the absent window must not create it.
  EXPECT_TRUE(shell.created.empty());
}

}  // namespace
}  // namespace tl::shell
