// The platform's HTTP client against the stand-in service over HTTPS.
#include "platform/http.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <ctime>

#include "shell/service_client.h"
#include "stand_in.h"

namespace tl::platform {
namespace {

using tl::testing::Json;
using tl::testing::logged_header;
using tl::testing::StandIn;

// GLib returns a newly allocated, zero-terminated text, so it is copied into the string before
// g_free releases it. The length is passed along, so bytes after a zero byte are encoded too.
std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { service.reset(); }

  HttpClientOptions options(bool jar = false) {
    HttpClientOptions o;
    o.user_agent = "Tessolume Desktop/1.0.5";
    o.cookie_jar = jar;
    o.trusted_ca_files = {std::string(TL_BUILD_DIR) + "/service-ca/ca.pem"};
    return o;
  }
  // The newest entry logged for the path, or a null value when nothing was logged. Comparisons
  // against a null entry then fail as ordinary expectations.
  Json last(const std::string& path) {
    auto logged = service.requests(path);
    return logged.empty() ? Json() : logged.back();
  }

  StandIn& service = StandIn::shared();
};

TEST_F(HttpClientTest, SendsEachKindOfBodyAndItsHeaders) {
  auto client = make_http_client(options());
  ASSERT_TRUE(client);
  const std::string url = service.root() + "echo";
  // The form case has the name "b" twice and must keep the given order: the space becomes "+", "é"
  // becomes its two UTF-8 bytes %C3%A9, and the last "b" stays with an empty value. The bytes case
  // gives its length explicitly, since its first byte is zero and would otherwise end the string.
  struct Case {
    const char* what;
    HttpRequest request;
    std::string body;
    std::string content_type;  // a prefix
  } cases[] = {
      {"form in order", HttpRequest::post(url).form({{"b", "x y"}, {"a", "é&=+"}, {"b", ""}}),
       "b=x+y&a=%C3%A9%26%3D%2B&b=", "application/x-www-form-urlencoded"},
      {"json", HttpRequest::post(url).json({{"k", "v"}, {"n", 1}}), R"({"k":"v","n":1})",
       "application/json"},
      {"bytes", HttpRequest::post(url).bytes(std::string("\x00\x01\xff", 3), "application/x-tl"),
       std::string("\x00\x01\xff", 3), "application/x-tl"},
      {"empty post", HttpRequest::post(url), "", ""},
  };
  for (auto& c : cases) {
    c.request.header("X-Custom", "one");
    auto result = client->send(c.request);
    ASSERT_TRUE(result) << c.what << ": " << result.error;
    // The service has no page at this path but still logs the request. A 404 is a delivered
    // response, so the result is a success; failure is kept for requests that get no response.
    EXPECT_EQ(result.response->status, 404) << c.what;
    Json entry = last("echo");
    // Compared in base64 because the body of the bytes case is not valid UTF-8 text.
    EXPECT_EQ(entry["bodyBase64"], base64(c.body)) << c.what;
    EXPECT_EQ(entry["method"], "POST") << c.what;
    // A search that may match at position 0 alone is a starts-with test. The empty prefix of the
    // last case matches whatever is there, so that case says nothing about the type.
    EXPECT_EQ(logged_header(entry, "Content-Type").rfind(c.content_type, 0), 0u)
        << c.what << ": " << logged_header(entry, "Content-Type");
    EXPECT_EQ(logged_header(entry, "X-Custom"), "one") << c.what;
    EXPECT_EQ(logged_header(entry, "User-Agent"), "Tessolume Desktop/1.0.5") << c.what;
    EXPECT_EQ(logged_header(entry, "Content-Length"), std::to_string(c.body.size())) << c.what;
  }
}

TEST_F(HttpClientTest, SendsMultipartFieldsAndFiles) {
  auto client = make_http_client(options());
  auto result = client->send(HttpRequest::post(service.root() + "echo").parts({
      {"field", "text value", std::nullopt, ""},
      {"file", "file bytes", "backup.tlbackup", "application/octet-stream"},
  }));
  ASSERT_TRUE(result);
  Json entry = last("echo");
  std::string type = logged_header(entry, "Content-Type");
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
  std::string body = entry["bodyText"];
  // The blank line directly after the name shows that a part without a file name carries neither a
  // filename nor a type of its own.
  EXPECT_NE(body.find("name=\"field\"\r\n\r\ntext value\r\n"), std::string::npos) << body;
  EXPECT_NE(body.find("name=\"file\"; filename=\"backup.tlbackup\""), std::string::npos) << body;
  EXPECT_NE(body.find("\r\n\r\nfile bytes\r\n"), std::string::npos) << body;
}

TEST_F(HttpClientTest, FollowsNoRedirectUnlessAsked) {
  // Two uses, one for the plain client and one for the following client below; both ask for the
  // same path.
  service.script({{"path", "moved"}, {"status", 302}, {"headers", {{"Location", "/login.php"}}}, {"times", 2}});
  auto plain = make_http_client(options());
  auto result = plain->send(HttpRequest::get(service.root() + "moved"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result.response->status, 302);
  // The header was sent as "Location", so this also shows that the lookup ignores case.
  EXPECT_EQ(result.response->header("location"), "/login.php");

  HttpClientOptions follow = options();
  follow.follow_redirects = true;
  result = make_http_client(follow)->send(HttpRequest::get(service.root() + "moved"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result.response->status, 200);
  // The token field identifies the service's own login page, the target of the redirect.
  EXPECT_NE(result.response->text().find("csrf_token"), std::string::npos);
}

TEST_F(HttpClientTest, APrivateJarKeepsAndListsTheServiceCookies) {
  auto client = make_http_client(options(true));
  ASSERT_TRUE(client->send(HttpRequest::get(service.root() + "login.php")));
  std::string header = client->jar_cookie_header(service.root());
  ASSERT_EQ(header.rfind("tessolume_session=", 0), 0u) << header;
  auto cookies = client->jar_cookies(service.root());
  ASSERT_EQ(cookies.size(), 1u);
  // With one cookie in the jar the header is a bare name=value pair without a separator, so the
  // two views can be compared directly.
  EXPECT_EQ("tessolume_session=" + cookies[0].value, header);
  EXPECT_EQ(cookies[0].domain, "localhost");
  EXPECT_EQ(cookies[0].path, "/");
  EXPECT_TRUE(cookies[0].secure);
  EXPECT_TRUE(cookies[0].http_only);
  ASSERT_TRUE(cookies[0].expires);
  EXPECT_GT(*cookies[0].expires, std::time(nullptr) + 3000);  // the form session's two hours
  // The cookie's path is "/", which also covers index.php.
  EXPECT_TRUE(client->jar_cookies(service.root() + "index.php").size() == 1);

  ASSERT_TRUE(client->send(HttpRequest::get(service.root() + "echo")));
  EXPECT_EQ(logged_header(last("echo"), "Cookie"), header);

  // Without a jar the cookie set by the login page is neither listed nor sent with the next
  // request.
  auto without = make_http_client(options(false));
  ASSERT_TRUE(without->send(HttpRequest::get(service.root() + "login.php")));
  EXPECT_EQ(without->jar_cookie_header(service.root()), "");
  ASSERT_TRUE(without->send(HttpRequest::get(service.root() + "echo")));
  EXPECT_EQ(logged_header(last("echo"), "Cookie"), "");
}

TEST_F(HttpClientTest, RefusesUntrustedServersAndUnusableRequests) {
  // The address differs from the one the trusted clients of this process use,
  // so no TLS session of theirs is resumed.
  HttpClientOptions untrusted = options();
  untrusted.trusted_ca_files.clear();
  const std::string by_address = "https://127.0.0.1:" + std::to_string(service.port()) + "/echo";
  auto refused = make_http_client(untrusted)->send(HttpRequest::get(by_address));
  EXPECT_FALSE(refused);
  // The handshake fails before an HTTP request is sent, so nothing is logged. This has to be
  // checked before the next line, which does reach the path.
  EXPECT_TRUE(service.requests("echo").empty());
  // The same address works once the authority is given, so the refusal above came from the missing
  // trust and not from the address.
  EXPECT_TRUE(make_http_client(options())->send(HttpRequest::get(by_address)));

  HttpClientOptions missing = options();
  missing.trusted_ca_files = {"/nonexistent/ca.pem"};
  // An authority file that cannot be read is reported when the client is built, by a null pointer,
  // and not at the first send.
  EXPECT_EQ(make_http_client(missing), nullptr);

  auto client = make_http_client(options());
  EXPECT_FALSE(client->send(HttpRequest::get("not an address")));
  EXPECT_FALSE(client->send(HttpRequest::get("ftp://localhost/")));
  // The line break inside the value would end the header and begin a second one, "B: c", so the
  // request is refused.
  EXPECT_FALSE(client->send(HttpRequest::get(service.root() + "echo").header("X-Bad", "a\r\nB: c")));
  // This client has had no answer yet, so it holds no kept-alive connection and one drop is enough
  // to fail the request.
  service.script({{"path", "echo"}, {"drop", true}});
  EXPECT_FALSE(client->send(HttpRequest::get(service.root() + "echo")));
}

TEST_F(HttpClientTest, AnOptionalTimeOutEndsASlowRequest) {
  service.script({{"path", "slow"}, {"status", 200}, {"body", "late"}, {"delay", 3}});
  HttpClientOptions quick = options();
  quick.timeout = std::chrono::seconds(1);
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(make_http_client(quick)->send(HttpRequest::get(service.root() + "slow")));
  // The bound lies between the time-out of 1 second and the delay of 3 seconds, so passing means
  // the time-out ended the request. The steady clock is not moved by changes to the system time.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2800));
}

TEST_F(HttpClientTest, TextFollowsTheCharsetOfTheContentType) {
  // The body is given in base64 because a lone 0xE9 is not valid UTF-8 and could not stand in a
  // JSON string.
  service.script({{"path", "latin"},
                  {"status", 200},
                  {"headers", {{"Content-Type", "text/html; charset=ISO-8859-1"}}},
                  {"bodyBase64", "Y2Fm6Q=="}});  // "caf" and 0xE9
  auto result = make_http_client(options())->send(HttpRequest::get(service.root() + "latin"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result.response->text(), "café");
  // Without a Content-Type the bytes are read as UTF-8. The invalid 0xFF becomes the replacement
  // character U+FFFD, three bytes in UTF-8, and the text before it is kept.
  HttpResponse utf8;
  utf8.body = "ok \xff";
  EXPECT_EQ(utf8.text(), "ok \xef\xbf\xbd");
}

TEST(HttpHelpers, ParseAbsoluteUrls) {
  auto url = parse_absolute_url("HTTPS://localhost:47443/path?q=1");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, 47443);
  EXPECT_EQ(url->path, "/path");
  // An empty text, a path alone, a space or "<" in the host and a text without a scheme all give
  // no value.
  for (const char* bad : {"", "/relative", "https://bad host/", "https://a<b/", "no scheme"})
    EXPECT_FALSE(parse_absolute_url(bad)) << bad;
  // The brackets belong to the address syntax and are not part of the host.
  EXPECT_EQ(parse_absolute_url("https://[::1]:8443/")->host, "::1");
}

}  // namespace
}  // namespace tl::platform
