#include "projects/diagnostics.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/random.h"
#include "project_fixture.h"
#include "shell/keychain.h"

namespace tl::projects {
namespace {

using testing::Json;
using testing::ProjectSandbox;
using testing::summary;

constexpr const char* kRegistry = "desktop-app/project-registry.php";

// getline drops the line ends, and a final newline would add no line here, so report() checks for
// one itself.
std::vector<std::string> lines_of(const std::string& report) {
  std::vector<std::string> lines;
  std::stringstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The report's header lines after the diagnostic identifier.
std::vector<std::string> header_after_id(const std::vector<std::string>& lines, std::size_t count) {
  // Skips the title and the identifier, which differs from run to run. The range is not checked:
  // lines must hold at least count + 2 entries.
  return {lines.begin() + 2, lines.begin() + 2 + static_cast<std::ptrdiff_t>(count)};
}

class DiagnosticsTest : public ::testing::Test {
 protected:
  ProjectSandbox sandbox;
  std::string a = "aaaaaaaa-1111-4111-8111-111111111111";
  std::string b = "bbbbbbbb-2222-4222-8222-222222222222";

  // Alpha has a pending change and a registry error, so its line shows the optional parts; Beta
  // has neither and shows the short form.
  void SetUp() override {
    auto first = summary(a, "Alpha.glyphs", 20);
    first.revision = 3;
    first.has_unpublished_changes = true;
    first.registry_sync_error = "Busy. (busy)";
    sandbox.put_project(first);
    auto second = summary(b, "Beta.otf", 10);
    second.revision = 1;
    sandbox.put_project(second);
  }

  std::string report() {
    auto text = project_sync_diagnostics(sandbox.app, sandbox.main);
    EXPECT_TRUE(text) << text.error();
    EXPECT_NE(text->back(), '\n');
    return *text;
  }
};

TEST_F(DiagnosticsTest, SignedOut) {
  // Removes the cookies but leaves the signed-in state, so the report says "Signed in: yes" next
  // to a missing cookie.
  sandbox.sign_out_cookies();
  auto lines = lines_of(report());
  EXPECT_EQ(lines[0], "Tessolume project synchronization diagnostics");
  EXPECT_EQ(lines[1].rfind("Diagnostic ID: ", 0), 0u);
  // "Diagnostic ID: " is 15 characters long, so the rest of the line must be the UUID alone.
  EXPECT_TRUE(platform::parse_uuid(lines[1].substr(15)));
  const std::vector<std::string> expected = {
      "App version: 1.0.5",
      "Signed in: yes",
      "Online account: available",
      "Device: " + shell::device_id().substr(0, 8),
      "Local catalogue: 2 project(s)",
      "Session cookie: missing",
      "Registry result: Sign in again to manage your account.",
      "Comparison: 0 matched · 2 local only · 0 remote only · 0 remotely deleted",
      "",
      "Projects:",
      "- Alpha.glyphs [aaaaaaaa] local only · rev 3 · changes pending · registry error: Busy. (busy)",
      "- Beta.otf [bbbbbbbb] local only · rev 1",
  };
  EXPECT_EQ(header_after_id(lines, expected.size()), expected);
  // 12 expected lines plus the two skipped ones make 14, so nothing may follow the last project.
  EXPECT_EQ(lines.size(), expected.size() + 2);
  // Without a session cookie the registry is not asked at all.
  EXPECT_TRUE(sandbox.service.requests(kRegistry).empty());
}

TEST_F(DiagnosticsTest, ABadGatewayPageIsPreviewed) {
  // The page is 12 + 500 + 14 = 526 bytes. Its preview of 400 characters holds the opening tags
  // and 388 x's, and the closing tags are cut off.
  std::string page = "<html><body>" + std::string(500, 'x') + "</body></html>";
  sandbox.service.script({{"path", kRegistry},
                          {"status", 502},
                          {"headers", {{"Content-Type", "text/html; charset=utf-8"}}},
                          {"body", page}});
  auto lines = lines_of(report());
  // The reported size counts the name, the equals sign and the value of the sandbox's cookie.
  const std::string cookie = sandbox.shell.cookies.cookies[0].name + "=" + sandbox.shell.cookies.cookies[0].value;
  ASSERT_GE(lines.size(), 18u);
  EXPECT_EQ(lines[7], "Session cookie: present (" + std::to_string(cookie.size()) + " bytes)");
  EXPECT_EQ(lines[8], "Registry HTTP status: 502");
  EXPECT_EQ(lines[9], "Registry content type: text/html; charset=utf-8");
  EXPECT_EQ(lines[10], "Registry response size: " + std::to_string(page.size()) + " bytes");
  EXPECT_EQ(lines[11].rfind("Registry JSON error: ", 0), 0u);
  EXPECT_EQ(lines[12], "Response preview: " + page.substr(0, 400));
  EXPECT_EQ(lines[13], "Comparison: 0 matched · 2 local only · 0 remote only · 0 remotely deleted");
  // The request carried the report's identifier.
  auto sent = sandbox.service.requests(kRegistry, "GET");
  ASSERT_EQ(sent.size(), 1u);
  bool carried = false;
  // Each header is a pair of name and value; the value must be the identifier printed in the
  // report's second line.
  for (const auto& h : sent[0]["headers"])
    carried |= h[0] == "X-Tessolume-Diagnostic" && "Diagnostic ID: " + h[1].get<std::string>() == lines[1];
  EXPECT_TRUE(carried);
}

TEST_F(DiagnosticsTest, AMatchedRegistryIsCompared) {
  // Alpha exists on both sides, Gamma and Delta only remotely, and Beta is not seeded. Alpha and
  // Delta are deleted, so the deleted count of 2 overlaps the matched and the remote-only counts.
  sandbox.service.control(
      "POST", "seed",
      {{"registry",
        {{{"email", sandbox.email}, {"id", a}, {"name", "Alpha.glyphs"}, {"format", "glyphs"}, {"revision", 4},
          {"deleted", true}},
         {{"email", sandbox.email}, {"id", "cccccccc-3333-4333-8333-333333333333"}, {"name", "Gamma.ufo.zip"},
          {"format", "ufo"}, {"revision", 2}},
         {{"email", sandbox.email}, {"id", "dddddddd-4444-4444-8444-444444444444"}, {"name", "Delta.glyphs"},
          {"format", "glyphs"}, {"revision", 6}, {"deleted", true}}}}});
  auto lines = lines_of(report());
  // The response size is taken from the report itself, after its 24-character label, because the
  // length of the service's JSON is not fixed here.
  const std::vector<std::string> tail = {
      "Registry HTTP status: 200",
      "Registry content type: application/json",
      "Registry response size: " + lines[10].substr(24),
      "Registry JSON: valid",
      "Remote catalogue: 3 project(s)",
      "Comparison: 1 matched · 1 local only · 2 remote only · 2 remotely deleted",
      "",
      "Projects:",
      "- Alpha.glyphs [aaaaaaaa] local rev 3 / remote rev 4 · local changes pending · remote deleted · "
      "registry error: Busy. (busy)",
      "- Beta.otf [bbbbbbbb] local only · rev 1",
      "- Gamma.ufo.zip [cccccccc] remote only · rev 2 · should display as UNLOADED",
      "- Delta.glyphs [dddddddd] remote only · rev 6 · deleted",
  };
  ASSERT_EQ(lines.size(), 8 + tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end()), tail);
  // The report only reads.
  EXPECT_TRUE(sandbox.service.requests(kRegistry, "POST").empty());
  // The registry is at revision 4, but the stored project must stay at 3.
  EXPECT_EQ(sandbox.read_project(a).revision, 3u);
}

TEST(DiagnosticsEdgeTest, EmptyListsAndAnUnreadableBody) {
  ProjectSandbox sandbox;
  std::vector<std::string> lines;
  append_project_sync_comparison(lines, {}, {});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Comparison: 0 matched · 0 local only · 0 remote only · 0 remotely deleted", "",
                       "Projects:", "- No local or remote project records were found."}));

  // Sent as base64 because these bytes are not valid text; the preview must show the replacement
  // character U+FFFD in their place.
  sandbox.service.script({{"path", kRegistry}, {"status", 500}, {"bodyBase64", "/wA="}});
  auto text = project_sync_diagnostics(sandbox.app, sandbox.main);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Response preview: \xEF\xBF\xBD"), std::string::npos) << *text;
  // Counts characters, not bytes: the three accented letters take two bytes each, so the result is
  // 7 bytes long. A cut after 4 bytes would leave two letters.
  EXPECT_EQ(first_characters("ÅÄÖabc", 4), "ÅÄÖa");
}

}  // namespace
}  // namespace tl::projects
