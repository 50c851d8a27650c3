// The cookie hand-over of both sign-ins, on a jar whose content the test
// chooses (the stand-in's own cookies are always plain ASCII).
#include "session/cookie_transfer.h"

#include <gtest/gtest.h>

#include "shell/commands.h"
#include "shell/fake_shell.h"

namespace tl::session {
namespace {

using tl::testing::make_cookie;

// The header and the cookie list are set separately, as the transfer takes the name and value
// pairs from the header and the expiry times from the list. Only requests for the header are noted
// in `asked`.
class FixedJar : public platform::HttpClient {
 public:
  std::string header;
  std::vector<platform::Cookie> cookies;
  std::vector<std::string> asked;
  platform::HttpResult send(const platform::HttpRequest&) override { return {}; }
  std::string jar_cookie_header(const std::string& url) override {
    asked.push_back(url);
    return header;
  }
  std::vector<platform::Cookie> jar_cookies(const std::string&) override { return cookies; }
};

// Three different sentences, so each test can tell which step refused.
const TransferSentences kSentences{"invalid root", "not transferred", "not opened"};

// run() turns the outcome into text: empty for success, otherwise the sentence of the
// CommandError. Other exceptions pass through and fail the test.
struct Transfer {
  Transfer() {
    config.service_host = "service.test:8443";
    main = shell.add("main", "tessolume://app/index.html");
  }
  std::string run() {
    try {
      transfer_session_cookies(config, jar, main, kSentences);
      return "";
    } catch (const shell::CommandError& e) {
      return e.what();
    }
  }
  shell::AppConfig config;
  tl::testing::FakeShell shell;
  std::shared_ptr<tl::testing::FakeWindow> main;
  FixedJar jar;
};

TEST(CookieTransfer, WritesEachPairWithTheServiceExpiry) {
  Transfer t;
  platform::Cookie lasting = make_cookie("s", "a=b", "service.test");
  lasting.expires = 2000000000;
  // The last cookie has no name and appears in the header as a bare word without an equals sign.
  // It is skipped without failing the others, which is why two are stored and not three.
  t.jar.cookies = {lasting, make_cookie("plain", "1", "service.test"), make_cookie("", "bare", "service.test")};
  t.jar.header = "s=a=b; plain=1; bare";
  EXPECT_EQ(t.run(), "");
  // The jar is asked with the port in the address, while the cookies below get the host name alone
  // as their domain.
  EXPECT_EQ(t.jar.asked, std::vector<std::string>{"https://service.test:8443/"});
  const auto& store = t.shell.cookies.cookies;
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(store[0].name, "s");
  // The pair is split at its first equals sign: s=a=b gives the name s and the value a=b.
  EXPECT_EQ(store[0].value, "a=b");
  EXPECT_EQ(store[0].expires, 2000000000);
  EXPECT_EQ(store[1].name, "plain");
  // Without an expiry in the jar it is stored without one too.
  EXPECT_FALSE(store[1].expires);
  for (const auto& c : store) {
    EXPECT_EQ(c.domain, "service.test");
    EXPECT_EQ(c.path, "/");
    EXPECT_TRUE(c.secure && c.http_only);
  }
}

TEST(CookieTransfer, RefusesWhatCannotBeTakenOver) {
  // The jar's list stays empty in these rows, so the tab row also shows that a pair from the
  // header is stored when no listed cookie matches it.
  struct Case {
    const char* what;
    std::string host;
    std::string header;
    const char* expected;
  } cases[] = {
      {"no cookie", "service.test", "", "not transferred"},
      {"a byte outside ASCII", "service.test", "s=caf\xc3\xa9", "not transferred"},
      {"a control character", "service.test", "s=a\x01", "not transferred"},
      {"a tab is allowed", "service.test", "s=a\tb", ""},
      {"a service host that is no address", "bad host", "s=1", "invalid root"},
  };
  for (const auto& c : cases) {
    // A new jar and window store for each row, so the count below sees the cookies of this row
    // alone.
    Transfer t;
    t.config.service_host = c.host;
    t.jar.header = c.header;
    EXPECT_EQ(t.run(), c.expected) << c.what;
    // `*c.expected` is the first character of the sentence, which is zero for the empty one.
    // Success thus expects one cookie, and a refusal expects that nothing was written.
    EXPECT_EQ(t.shell.cookies.cookies.size(), *c.expected ? 0u : 1u) << c.what;
  }
  Transfer t;
  t.jar.header = "s=1";
  // Host and header are good here, so the missing window is the one thing left to refuse.
  t.main = nullptr;
  EXPECT_EQ(t.run(), "not opened");
}

}  // namespace
}  // namespace tl::session
