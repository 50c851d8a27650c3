/*
 * Checks how the service's cookies are picked from the window's store, joined into one header and
 * deleted at sign-out. Each test fills the fake shell's store directly and goes through the window
 * "main", so the matching by domain and path is done by FakeWindow.
 */
#include "shell/cookies.h"

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "shell/commands.h"

namespace tl::shell {
namespace {

using tl::testing::FakeShell;
using tl::testing::make_cookie;

// The configured host carries a port while the cookies' domains have none.
struct CookieApp {
  CookieApp() {
    config.service_host = "service.test:8443";
    main = shell.add("main", "tessolume://app/index.html");
  }
  std::string header() {
    // An error becomes text with a prefix, so that a header and a failure can be compared in the
    // same way.
    try {
      return desktop_cookie_header(config, *main);
    } catch (const CommandError& e) {
      return std::string("error: ") + e.what();
    }
  }
  AppConfig config;
  FakeShell shell;
  std::shared_ptr<tl::testing::FakeWindow> main;
};

// "other" drops out by domain and "narrow" by path, since /admin/ is no prefix of /. An empty
// value is still sent as "empty=", and the = inside a=b is kept.
TEST(DesktopCookieHeader, JoinsTheServiceCookiesInStoreOrder) {
  CookieApp t;
  t.shell.cookies.cookies = {
      make_cookie("tessolume_session", "a=b", "service.test"),
      make_cookie("other", "x", "elsewhere.test"),
      make_cookie("empty", "", "service.test"),
      make_cookie("narrow", "n", "service.test", "/admin/"),
  };
  EXPECT_EQ(t.header(), "tessolume_session=a=b; empty=");
  EXPECT_EQ(t.shell.cookies.asked_for.back(), "https://service.test:8443/");
}

TEST(DesktopCookieHeader, FailsWithoutCookiesOrWithABrokenServiceHost) {
  CookieApp t;
  t.shell.cookies.cookies = {make_cookie("other", "x", "elsewhere.test")};
  EXPECT_EQ(t.header(), std::string("error: ") + kSignInAgain);
  // The store still holds no service cookie, yet the answer is now the one about the address, so a
  // broken host is not reported as a missing sign-in.
  t.config.service_host = "bad host";
  EXPECT_EQ(t.header(), std::string("error: ") + kInvalidServiceUrl);
}

TEST(ServiceCookies, SignOutDeletesOnlyTheServiceCookiesAndTheDomainHasNoPort) {
  CookieApp t;
  t.shell.cookies.cookies = {make_cookie("a", "1", "service.test"), make_cookie("b", "2", "service.test"),
                             make_cookie("c", "3", "elsewhere.test")};
  delete_service_cookies(t.config, *t.main);
  // An assertion, so that the element access below is not reached with an empty store.
  ASSERT_EQ(t.shell.cookies.cookies.size(), 1u);
  EXPECT_EQ(t.shell.cookies.cookies[0].name, "c");
  EXPECT_EQ(service_cookie_domain(t.config), "service.test");
  EXPECT_EQ(cookie_pair_text(make_cookie("n", "v=w", "d")), "n=v=w");
}

}  // namespace
}  // namespace tl::shell
