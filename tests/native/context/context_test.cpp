// The compiled-in configuration as the application context reads it.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>
#include <functional>

#include "context/capability.h"
#include "context/context.h"
#include "context/page_policy.h"

namespace {

using tl::context::AppContext;
using tl::context::build_app_context;

// Built on first use and then shared as a constant, so a test that needs other settings has to
// copy the configuration first.
const AppContext& context() {
  static const AppContext c = build_app_context();
  return c;
}

// Decodes padded base64. EVP_DecodeBlock writes 3 bytes for each 4 characters and counts padding
// as zero bytes, so the padding is cut off afterwards: "QQ==" gives 3 bytes, less 2, which leaves
// "A". A buffer as long as the text is therefore large enough. Input that can't be decoded gives
// an empty string.
std::string base64_decode(const std::string& text) {
  std::string out(text.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return {};
  std::size_t padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

TEST(ContextTest, IdentityAndMainWindow) {
  const auto& c = context();
  EXPECT_EQ(c.config.product_name, "Tessolume");
  EXPECT_EQ(c.config.version, "1.0.5");
  EXPECT_EQ(c.config.identifier, "com.tessolume.desktop");
  // Falling back to "" turns a missing key into a failed comparison instead of an exception.
  EXPECT_EQ(c.config.raw.value("description", ""), "Tessolume desktop application");
  EXPECT_EQ(c.config.raw.value("packageName", ""), "tessolume");
  EXPECT_EQ(c.config.main_window.label, "main");
  EXPECT_EQ(c.config.main_window.url, "tessolume://app/index.html");
}

// The policy a configuration should hold: our hosts by their roles, in order.
std::string policy_for(const nlohmann::json& raw) {
  // A configuration without one of these host keys makes at() throw, which fails the test.
  const std::string host = raw.at("serviceHost").get<std::string>();
  const std::string bare = host.rfind("www.", 0) == 0 ? host.substr(4) : host;
  const auto video = raw.at("videoSite");
  const std::string main = "https://" + video.at("mainHost").get<std::string>();
  // Compared as a whole string, so the order of directives and sources and the single spaces
  // between them are part of the expectation.
  return "default-src 'self'; "
         "script-src 'self' 'unsafe-inline' " + main + "; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' asset: data: blob: https://" + bare + " https://" + host + " https://" +
         video.at("thumbnailHost").get<std::string>() + "; "
         "font-src 'self' data: blob:; "
         "connect-src 'self' tessolume://app https://" + host + " http://127.0.0.1:47831; "
         "frame-src 'self' " + main + " https://" + video.at("playerHost").get<std::string>() + "; "
         "object-src 'none'; base-uri 'self'; form-action 'self'";
}

// Reads from the source tree, not from the compiled-in copy. A file that can't be opened leaves
// nothing to parse, and parse throws.
nlohmann::json read_config(const std::string& name) {
  std::ifstream in(std::string(TL_SOURCE_DIR) + "/config/" + name);
  return nlohmann::json::parse(in);
}

TEST(ContextTest, ThePolicyIsTheConfiguredOneWithOurHosts) {
  EXPECT_EQ(context().policy, policy_for(context().config.raw));
  EXPECT_EQ(context().config.raw.at("securityPolicy").get<std::string>(), context().policy);
}

// Only the compiled-in file is built and run; the other must stay in step.
TEST(ContextTest, BothConfigurationFilesHaveTheSameShape) {
  const auto product = read_config("product.json");
  const auto local = read_config("local.json");
  // Compares types and keys but not values, and doesn't look inside arrays. It is a std::function
  // captured by reference because it calls itself for nested objects; where collects the path for
  // the failure message.
  std::function<void(const nlohmann::json&, const nlohmann::json&, const std::string&)> same =
      [&](const nlohmann::json& a, const nlohmann::json& b, const std::string& where) {
        ASSERT_EQ(a.type(), b.type()) << where;
        if (!a.is_object()) return;
        for (const auto& [key, value] : a.items()) {
          ASSERT_TRUE(b.contains(key)) << where << "." << key;
          same(value, b.at(key), where + "." + key);
        }
        // The loop above finds keys missing from the second file. This one finds keys that exist
        // there alone.
        for (const auto& [key, value] : b.items()) EXPECT_TRUE(a.contains(key)) << where << "." << key;
      };
  same(product, local, "");
  EXPECT_EQ(product.at("securityPolicy").get<std::string>(), policy_for(product));
  EXPECT_EQ(product.at("updater").at("endpoints"), nlohmann::json({"https://" +
      product.at("serviceHost").get<std::string>() + "/assets/latest.json"}));
  // Just the endpoints and the key belong here, so a third member fails the test.
  EXPECT_EQ(product.at("updater").size(), 2u);
  EXPECT_EQ(product.at("updater").at("pubkey").get<std::string>().size(), 152u);
  // Local builds sign with the checkout's own key, filled in by the build.
  EXPECT_EQ(local.at("updater").at("pubkey"), "@UPDATE_PUBKEY@");
  // For these keys the values must agree as well as the shape.
  for (const char* key : {"productName", "version", "identifier", "windows", "pageCapability", "icons"})
    EXPECT_EQ(product.at(key), local.at(key)) << key;
}

TEST(ContextTest, UpdateFeedAndKey) {
  const auto& feed = context().update;
  ASSERT_EQ(feed.endpoints.size(), 1u);
  EXPECT_EQ(feed.endpoints[0], "https://" + context().config.service_host + "/assets/latest.json");
  ASSERT_EQ(feed.pubkey.size(), 152u);
  // A minisign public-key file: a comment ending in the key identifier, then
  // "Ed", the 8-byte identifier (little-endian) and the 32-byte key.
  const std::string file = base64_decode(feed.pubkey);
  const auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const std::string comment = file.substr(0, newline);
  EXPECT_EQ(comment.rfind("untrusted comment: ", 0), 0u);
  ASSERT_EQ(file.back(), '\n');
  // The length leaves out both line breaks. In a file of 20 bytes with the first break at index
  // 10, it takes the 8 characters from 11 to 18.
  const std::string key = base64_decode(file.substr(newline + 1, file.size() - newline - 2));
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  char id[17];
  std::uint64_t number = 0;
  // Starts at the last identifier byte and shifts left, so key[2] ends up lowest. The bytes 01 00
  // 00 00 00 00 00 00 give 1, printed as 0000000000000001.
  for (int i = 7; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(key[2 + i]);
  // Sixteen hex digits and the closing NUL fill the 17 characters exactly; the zero padding keeps
  // the text as long as the end of the comment it is compared with.
  std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(number));
  EXPECT_EQ(comment.substr(comment.size() - 16), id);
  // The compiled-in key is the public half of the checkout's update key.
  std::ifstream pub(std::string(TL_SOURCE_DIR) + "/build/update-key/minisign.pub", std::ios::binary);
  std::stringstream text;
  text << pub.rdbuf();
  // The file was opened in binary mode, so this also compares the line breaks byte for byte.
  EXPECT_EQ(file, text.str());
}

TEST(ContextTest, TheWindowIconIsTheLogoMarkIn32x32Rgba) {
  const std::string& rgba = context().icon_rgba;
  // 32 by 32 pixels at 4 bytes each make 4096.
  ASSERT_EQ(rgba.size(), 4096u);
  auto pixel = [&](int x, int y) {
    // Rows follow one another from the top, with four bytes per pixel: pixel(16, 3) starts at (3 *
    // 32 + 16) * 4 = 448.
    const auto* p = reinterpret_cast<const unsigned char*>(rgba.data()) + (y * 32 + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 0)[3], 0);    // rounded corner: transparent
  EXPECT_EQ(pixel(31, 31)[3], 0);
  auto white = pixel(16, 3);
  // The highest possible sum is 765, so above 700 means nearly white.
  EXPECT_GT(white[0] + white[1] + white[2], 700);
  int red = 0, cyan = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      auto p = pixel(x, y);
      // Counts by colour range instead of exact values, which tolerates blended edge pixels. The
      // alpha limit leaves out the transparent corners.
      if (p[3] > 200 && p[0] > 180 && p[1] < 80 && p[2] < 80) ++red;
      if (p[3] > 200 && p[0] < 150 && p[1] > 150 && p[2] > 150) ++cyan;
    }
  EXPECT_GT(red, 40);
  EXPECT_GT(cyan, 3);
  EXPECT_EQ(context().icons.size(), 5u);
  EXPECT_EQ(context().icons[0], "icons/32x32.png");
}

TEST(CapabilityTest, ShellFacilitiesOnlyInWindowMain) {
  const auto& capability = context().capability;
  EXPECT_TRUE(tl::context::facility_allowed(capability, "main", "window:read"));
  EXPECT_FALSE(tl::context::facility_allowed(capability, "main", "window:create"));
  EXPECT_FALSE(tl::context::facility_allowed(capability, "update-info", "window:read"));
  EXPECT_FALSE(tl::context::facility_allowed(capability, "adjust-pair", "event"));
  // Window main may open mail, phone and web addresses, including plain http to a foreign host,
  // but no file, script or app address. The other two windows are refused even addresses that main
  // may open.
  struct Case {
    std::string window, url;
    bool allowed;
  } cases[] = {
      {"main", "mailto:support@tessolume.com", true},
      {"main", "tel:+4100000000", true},
      {"main", "https://www.tessolume.com/", true},
      {"main", "http://example.org/x", true},
      {"main", "file:///etc/passwd", false},
      {"main", "javascript:alert(1)", false},
      {"main", "tessolume://app/index.html", false},
      {"update-info", "https://www.tessolume.com/", false},
      {"adjust-pair", "mailto:support@tessolume.com", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tl::context::url_open_allowed(capability, c.window, c.url), c.allowed)
        << c.window << " " << c.url;
  EXPECT_TRUE(capability.reveal_items);
}

TEST(PagePolicyTest, HashesAndNoncesJoinTheirDirectives) {
  // A copy, because the shared context is constant and used by the other tests.
  tl::shell::AppConfig config = context().config;
  // A directive without 'self' gets it in front of the page's additions.
  config.raw["securityPolicy"] = "default-src 'none';  script-src https://x.example; style-src 'unsafe-inline'";
  auto page = tl::context::build_page_policy(config, "/forum.html",
                                             "<style nonce=\"__TL_STYLE_NONCE__\"></style>");
  auto directives = tl::context::parse_policy(page.policy);
  ASSERT_EQ(directives.size(), 3u);
  // The page adds nothing to default-src, so it keeps 'none' and gets no 'self'.
  EXPECT_EQ(directives[0].second, std::vector<std::string>{"'none'"});
  const auto& script = directives[1].second;
  ASSERT_EQ(script.size(), 3u);
  EXPECT_EQ(script[0], "'self'");
  EXPECT_EQ(script[1], "https://x.example");
  EXPECT_EQ(script[2].rfind("'sha256-", 0), 0u);
  const auto& style = directives[2].second;
  ASSERT_EQ(style.size(), 3u);
  EXPECT_EQ(style[0], "'self'");
  // The opening <style nonce=" is 14 characters long, so this takes the value up to the next
  // quote. The nonce put into the page must be the one the policy names.
  EXPECT_EQ(style[2], "'nonce-" + page.text.substr(14, page.text.find('"', 14) - 14) + "'");

  config.raw.erase("securityPolicy");
  // The JSON library's own exceptions don't derive from std::runtime_error, so a bare lookup
  // failure passing through wouldn't satisfy this.
  EXPECT_THROW(tl::context::configured_policy(config), std::runtime_error);
}

}  // namespace
