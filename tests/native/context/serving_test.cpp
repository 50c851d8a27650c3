// The page origin's answers, from the compiled bundle and configuration.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "context/context.h"
#include "context/page_policy.h"

namespace {

using tl::context::AppContext;
using tl::context::build_app_context;
using tl::context::bundle_lookup;
using tl::context::hash_lookup;
using tl::context::serve_page_request;
using tl::platform::SchemeResponse;

// The static is built on the first call and then shared, so the cost of building the context is
// paid once and the tests all see the same configuration. It is handed out as const because a test
// that changed it would change the answers the others get.
const AppContext& context() {
  static const AppContext c = build_app_context();
  return c;
}

SchemeResponse serve(const std::string& path) {
  return serve_page_request(context().config, "tessolume://app" + path);
}

// Gives the first value whose name matches exactly, case included. A missing header and an empty
// one both give an empty string, so a test that cares about presence uses has_header instead.
std::string header(const SchemeResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return {};
}

bool has_header(const SchemeResponse& r, const std::string& name) {
  for (const auto& h : r.headers)
    if (h.first == name) return true;
  return false;
}

// The sources of one directive of a policy text.
std::vector<std::string> directive(const std::string& policy, const std::string& name) {
  for (const auto& [n, sources] : tl::context::parse_policy(policy))
    if (n == name) return sources;
  // A directive that is absent gives the same empty list as one without sources.
  return {};
}

// Reads in binary so that images compare byte for byte. A file that cannot be opened gives an
// empty string, which then shows up as a failed comparison in the caller.
std::string read_source(const std::string& path) {
  std::ifstream in(std::string(TL_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds the source expression a policy uses for inline script: the Base64 of the SHA-256 digest
// in quotes. The 32 digest bytes become 44 characters, and EVP_EncodeBlock returns that count
// without the NUL it also writes, so n is the exact length to copy.
std::string sha256_expression(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char b64[4 * EVP_MAX_MD_SIZE];
  int n = EVP_EncodeBlock(b64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

// Each request path is paired with the bundle key it must resolve to. A path without a file
// answers 200 with the index page, not an error, and decoding happens before the lookup:
// "/editor%2Ehtml" finds "/editor.html", while "/%FF" decodes to no known key and falls back.
TEST(ServingTest, PathsFindTheirFilesOrFallBack) {
  const std::string index = *bundle_lookup("/index.html");
  struct Case {
    std::string path, key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/no/such/file.js", "/index.html"},
      {"/Projects.html", "/index.html"},  // keys are case-sensitive
      {"/projects", "/projects.html"},
      {"/projects/", "/projects.html"},
      {"/projects.html?x=1#top", "/projects.html"},
      {"/editor%2Ehtml", "/editor.html"},
      {"/assets/%61pp-menu.js", "/assets/app-menu.js"},
      {"/assets/learning/video-01.jpg", "/assets/learning/video-01.jpg"},
      {"/%FF", "/index.html"},
  };
  for (const auto& c : cases) {
    SchemeResponse r = serve(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    auto expected = bundle_lookup(c.key);
    ASSERT_TRUE(expected) << c.key;
    // The size test comes first because substr would throw if the subtraction wrapped on a key
    // shorter than five characters.
    if (c.key.size() > 5 && c.key.substr(c.key.size() - 5) == ".html") {
      // Pages come back with their nonce markers replaced; compare the start.
      EXPECT_EQ(r.body.substr(0, 200), expected->substr(0, 200)) << c.path;
      EXPECT_EQ(r.content_type, "text/html") << c.path;
    } else {
      EXPECT_EQ(r.body, *expected) << c.path;
    }
  }
  // Shows that a named page and the fallback are different files, so answering index for
  // everything could not count as finding /projects.
  EXPECT_NE(*bundle_lookup("/projects.html"), index);
}

// The type follows the file that was found, not the text of the request: "/projects" has no
// extension yet is text/html, and README, which has none either, falls to
// application/octet-stream.
TEST(ServingTest, ContentTypesFollowTheFileKind) {
  struct Case {
    std::string path, type;
  } cases[] = {
      {"/projects", "text/html"},
      {"/desktop-alert.js", "text/javascript"},
      {"/assets/vantorin/runtime.js", "text/javascript"},
      {"/local-editor.css", "text/css"},
      {"/assets/equal-symmetrics.json", "application/json"},
      {"/assets/logo-tessolume.svg", "image/svg+xml"},
      {"/assets/icon-plus.png", "image/png"},
      {"/assets/learning/video-13.jpg", "image/jpeg"},
      {"/assets/Parsinet-Regular.woff2", "font/woff2"},
      {"/assets/vantorin/README", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SchemeResponse r = serve(c.path);
    EXPECT_EQ(r.content_type, c.type) << c.path;
    EXPECT_FALSE(r.body.empty()) << c.path;
    // Comparing the two booleans checks both directions: pages must carry the policy and other
    // kinds of file must not.
    EXPECT_EQ(has_header(r, "Content-Security-Policy"), c.type == "text/html") << c.path;
  }
}

TEST(ServingTest, PagesCarryTheConfiguredPolicyWithTheirHashes) {
  const std::string configured = tl::context::configured_policy(context().config);
  for (const std::string path : {"/projects", "/editor.html", "/forum.html", "/"}) {
    std::string policy = header(serve(path), "Content-Security-Policy");
    auto parsed = tl::context::parse_policy(policy);
    auto expected = tl::context::parse_policy(configured);
    // Equal sizes are asserted, not just expected, because the loop below indexes both lists with
    // the same i.
    ASSERT_EQ(parsed.size(), expected.size()) << path;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].first, expected[i].first) << path;
      // Every configured source stays, in its place; pages only append.
      ASSERT_GE(parsed[i].second.size(), expected[i].second.size());
      EXPECT_TRUE(std::equal(expected[i].second.begin(), expected[i].second.end(),
                             parsed[i].second.begin()))
          << path << " " << parsed[i].first;
    }
  }
  // The shell's hash on every page; the editor's inline script only on the editor.
  const auto shell = hash_lookup("/no-such-page.html");
  // A page that is not in the bundle has no inline script of its own, so its list holds the
  // shell's hash alone.
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0], sha256_expression(context().bridge_shim));
  auto projects = directive(header(serve("/projects"), "Content-Security-Policy"), "script-src");
  EXPECT_EQ(projects.back(), shell[0]);

  SchemeResponse editor = serve("/editor.html");
  std::smatch m;
  // Matches a script tag without attributes whose text holds no "<"; an inline script containing
  // that character would not be found here.
  std::regex inline_script("<script>([^<]*)</script>");
  ASSERT_TRUE(std::regex_search(editor.body, m, inline_script));
  EXPECT_NE(m[1].str().find("TL_VANTORIN_CONFIG"), std::string::npos);
  auto editor_sources = directive(header(editor, "Content-Security-Policy"), "script-src");
  ASSERT_GE(editor_sources.size(), 2u);
  // The order is part of the check: the shell's hash is appended first and the page's own hash
  // after it, so they sit second to last and last.
  EXPECT_EQ(editor_sources[editor_sources.size() - 2], shell[0]);
  // The hash covers the exact text between the tags, whitespace included, as served in the body.
  EXPECT_EQ(editor_sources.back(), sha256_expression(m[1].str()));
  EXPECT_EQ(hash_lookup("/editor.html").back(), sha256_expression(m[1].str()));
}

TEST(ServingTest, TheForumStyleGetsAFreshNonceInEveryResponse) {
  std::set<std::string> seen;
  std::regex style_nonce("<style nonce=\"([0-9]+)\"");
  for (int i = 0; i < 2; ++i) {
    SchemeResponse r = serve("/forum.html");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.body, m, style_nonce)) << r.body;
    const std::string nonce = m[1].str();
    // Twenty digits are enough for the largest unsigned 64-bit number, 18446744073709551615.
    EXPECT_LE(nonce.size(), 20u);
    EXPECT_EQ(r.body.find("__TL_STYLE_NONCE__"), std::string::npos);
    auto style = directive(header(r, "Content-Security-Policy"), "style-src");
    ASSERT_FALSE(style.empty());
    EXPECT_EQ(style.front(), "'self'");
    EXPECT_EQ(style.back(), "'nonce-" + nonce + "'");
    // rfind with position 0 is a prefix test. Exactly one nonce may appear, so one from an earlier
    // response cannot pile up in the policy.
    EXPECT_EQ(std::count_if(style.begin(), style.end(),
                            [](const std::string& s) { return s.rfind("'nonce-", 0) == 0; }),
              1);
    seen.insert(nonce);
  }
  // The set merges equal values, so two entries mean the two responses had different nonces.
  EXPECT_EQ(seen.size(), 2u);
  // Pages without inline styles get no nonce.
  auto projects = directive(header(serve("/projects.html"), "Content-Security-Policy"), "style-src");
  EXPECT_EQ(projects, directive(tl::context::configured_policy(context().config), "style-src"));
}

TEST(ServingTest, TheRuntimeIsTheNineModulesJoined) {
  SchemeResponse r = serve("/assets/vantorin/runtime.js");
  ASSERT_EQ(r.status, 200);
  const char* modules[] = {"coach-core.js",  "coach-user.js",       "coach-storage.js",
                           "coach-features.js", "coach-kern.js", "coach-small-caps.js",
                           "coach-groups.js", "coach-files.js",     "coach-bootstrap.js"};
  // The expected text opens with a newline, then each module follows its own banner line, with one
  // extra newline between modules and nothing added after the last. The list order is the order of
  // the script, so moving a module changes the result.
  std::string expected = "\n";
  for (std::size_t i = 0; i < std::size(modules); ++i) {
    if (i) expected += "\n";
    expected += std::string("/* VANTORIN module: ") + modules[i] + " */\n" +
                read_source(std::string("web/assets/vantorin/") + modules[i]);
  }
  EXPECT_EQ(r.body, expected);
}

// The bundle itself has no fallback and does no cleaning of the path; both belong to
// serve_page_request. A missing leading slash, other letter case, a trailing slash or a folder
// name therefore finds nothing.
TEST(BundleTest, LookupAnswersOnlyExactKeys) {
  EXPECT_TRUE(bundle_lookup("/index.html"));
  EXPECT_EQ(*bundle_lookup("/assets/app-menu.js"), read_source("web/assets/app-menu.js"));
  EXPECT_EQ(*bundle_lookup("/assets/icon-plus.png"), read_source("web/assets/icon-plus.png"));
  for (const std::string key : {"", "/", "index.html", "/INDEX.html", "/index.html/", "/assets",
                                "/assets/vantorin/", "/icons/32x32.png"})
    EXPECT_FALSE(bundle_lookup(key)) << key;
}

}  // namespace
