/*
 * Checks how a stored project becomes the pending font of the main window and how that font is
 * handed over. A test writes a project folder through the sandbox, runs open_local_project, then
 * reads the result with take_opened_font and clears it with acknowledge_opened_font. These calls
 * share the PendingFontState registered in the sandbox's app and the global open generation. A
 * take only reads what is pending, and only an acknowledgement with the matching project
 * identifier removes it. The last test needs no sandbox and calls the format and signature
 * functions directly.
 */
#include "projects/open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/bytes.h"
#include "engine/opened_font.h"
#include "platform/random.h"
#include "project_fixture.h"

namespace tl::projects {
namespace {

using testing::base64;
using testing::call_command;
using testing::Json;
using testing::ProjectSandbox;
using testing::read_file;
using testing::summary;
using testing::write_file;

constexpr const char* kEditor = "tessolume://app/editor.html?desktop_local=1";
constexpr const char* kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";

// GoogleTest builds a new fixture object for each test, so each test starts with its own sandbox,
// folders and pending-font state.
class OpenProjectTest : public ::testing::Test {
 protected:
  ProjectSandbox sandbox;

  // Writes the project straight to disk under a new identifier, without running a command. With no
  // state given, no state file exists, and take must then report projectStateJson as null.
  std::string add(const std::string& name, const std::string& font, const std::optional<std::string>& state,
                  const std::optional<std::string>& source_path = std::nullopt) {
    const std::string id = platform::new_uuid_v4();
    auto p = summary(id, name, 10);
    p.original_source_path = source_path;
    sandbox.put_project(p, font);
    if (state) write_file(sandbox.project(id) / kStateFile, *state);
    return id;
  }
  testing::CommandAnswer open(const std::string& id) {
    return call_command(sandbox.app, sandbox.main, "open_local_project", {{"projectId", id}});
  }
  Json take() { return call_command(sandbox.app, sandbox.main, "take_opened_font", Json::object()).value; }
  // A null identifier is sent as a call without projectId, which is a different case from sending
  // an identifier that does not match. ASSERT_TRUE needs a void function, so this returns nothing.
  void acknowledge(const Json& id) {
    Json args = Json::object();
    if (!id.is_null()) args["projectId"] = id;
    ASSERT_TRUE(call_command(sandbox.app, sandbox.main, "acknowledge_opened_font", args).ok);
  }
  // Counts loads whose address equals kEditor exactly; a load with another query string would not
  // be counted.
  std::size_t editor_loads() {
    return std::count(sandbox.main->loads.begin(), sandbox.main->loads.end(), kEditor);
  }
  // Something pending that an open must clear.
  void leave_pending_font() {
    // The generation is taken right before the store, and the store is asserted to succeed. The
    // caller can therefore rely on a font being pending when its own open starts.
    engine::PendingFont stale;
    stale.generation = engine::begin_font_open();
    stale.name = "Stale.glyphs";
    ASSERT_TRUE(engine::store_pending_font(sandbox.app.state<engine::PendingFontState>(), stale));
  }
};

TEST_F(OpenProjectTest, AGlyphsProjectOpensWithoutTheEngine) {
  // Any engine start would fail the open.
  sandbox.use_fake_engine("exit 1");
  const std::string font = "{ fontMaster = ( {} ); }";
  const fs::path source = sandbox.root / "Sans.glyphs";
  // The source holds the same bytes as the stored project font and exists on disk, which is the
  // situation in which take must offer Live Sync.
  write_file(source, font);
  const std::string id = add("Sans.glyphs", font, R"({"session":1})", source.string());
  const std::string metadata_before = read_file(sandbox.project(id) / kProjectFile);

  auto answer = open(id);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(editor_loads(), 1u);

  Json payload = take();
  std::vector<std::string> keys;
  for (auto& [key, value] : payload.items()) keys.push_back(key);
  EXPECT_EQ(payload["localProjectId"], id);
  EXPECT_EQ(payload["name"], "Sans.glyphs");
  EXPECT_EQ(payload["base64"], base64(font));
  EXPECT_TRUE(payload["inspectionJson"].is_null());
  EXPECT_TRUE(payload["inspectionEndpoint"].is_null());
  EXPECT_EQ(payload["projectStateJson"], R"({"session":1})");
  EXPECT_EQ(payload["liveSyncAvailable"], true);
  EXPECT_EQ(payload["sourcePath"], source.string());
  EXPECT_EQ(payload["detectedFormat"], "glyphs");
  EXPECT_EQ(payload["contentSignature"], "glyphs-text");
  EXPECT_EQ(payload["sourceSize"], font.size());
  EXPECT_EQ(payload["sourceSha256"], engine::sha256_hex(font));
  EXPECT_EQ(payload["openGeneration"], engine::OPEN_FONT_GENERATION.load());
  // The 13 keys are the ones checked above, so an additional field in the payload fails here.
  EXPECT_EQ(payload.size(), 13u);

  // Taking twice gives the same payload; another identifier keeps it pending.
  EXPECT_EQ(take(), payload);
  acknowledge(platform::new_uuid_v4());
  acknowledge(nullptr);
  EXPECT_EQ(take(), payload);
  // The source moved away: no Live Sync any more.
  fs::remove(source);
  // Nothing was opened again in between, so the availability has to be worked out at each take and
  // not kept from the open.
  EXPECT_EQ(take()["liveSyncAvailable"], false);
  acknowledge(id);
  EXPECT_TRUE(take().is_null());
  // Opening and acknowledging must leave project.json unchanged byte for byte.
  EXPECT_EQ(read_file(sandbox.project(id) / kProjectFile), metadata_before);
}

TEST_F(OpenProjectTest, ACompiledFontIsInspectedByTheEngine) {
  sandbox.use_real_engine();
  const std::string font = read_file(kCantarell);
  // The upper-case extension must still give the format "otf". The recorded source path does not
  // exist, so take must answer with a null sourcePath and no Live Sync.
  const std::string id = add("Cantarell.OTF", font, std::nullopt, "/no/longer/there.otf");
  auto answer = open(id);
  ASSERT_TRUE(answer.ok) << answer.error;
  Json payload = take();
  EXPECT_EQ(payload["inspectionEndpoint"], "inspect-binary-font.php");
  Json inspection = Json::parse(payload["inspectionJson"].get<std::string>());
  EXPECT_TRUE(inspection.is_object());
  EXPECT_TRUE(payload["projectStateJson"].is_null());
  EXPECT_TRUE(payload["sourcePath"].is_null());
  EXPECT_EQ(payload["liveSyncAvailable"], false);
  EXPECT_EQ(payload["contentSignature"], "otf");
  EXPECT_EQ(payload["detectedFormat"], "otf");
}

TEST_F(OpenProjectTest, FailuresLeaveTheWindowWhereItIs) {
  // The script writes its own text to stderr, yet the expected answer is a fixed sentence without
  // that text.
  sandbox.use_fake_engine("echo broken >&2; exit 1");
  const std::string failing = add("Sans.ttf", "\x00\x01\x00\x00 font", std::nullopt);
  const std::string no_font = add("Sans.glyphs", "{}", std::nullopt);
  // Only the font goes; the folder and its valid project.json stay, so the open gets past the
  // metadata check before it fails.
  fs::remove(sandbox.project(no_font) / kSourceFile);
  const std::string invalid = platform::new_uuid_v4();
  fs::create_directories(sandbox.project(invalid));
  // This is well-formed JSON with nothing but an id, so it is refused for its missing fields and
  // not for its syntax.
  write_file(sandbox.project(invalid) / kProjectFile, R"({"id":")" + invalid + R"("})");
  const std::pair<std::string, const char*> cases[] = {
      {failing, "The local font inspector could not read this project."},
      {no_font, "The project font was not found."},
      {invalid, "Project metadata is invalid."},
      {platform::new_uuid_v4(), "Project metadata was not found."},
  };
  for (const auto& [id, sentence] : cases) {
    // Stored anew in each round, because the failed open of the round before has already cleared
    // it.
    leave_pending_font();
    EXPECT_EQ(open(id).error, sentence);
    EXPECT_TRUE(take().is_null()) << sentence;
  }
  // A bad identifier is refused before the pending font is touched.
  leave_pending_font();
  EXPECT_EQ(open("not-a-uuid").error, "The local project identifier is invalid.");
  EXPECT_EQ(take()["name"], "Stale.glyphs");
  EXPECT_EQ(editor_loads(), 0u);
}

// The first open is held inside the engine while the second runs to its end. When the first
// resumes it is out of date: it still answers with success, but it must neither replace the
// pending font nor load the editor again.
TEST_F(OpenProjectTest, OfTwoRacingOpensOnlyTheSecondFontIsPending) {
  const std::string slow = add("Slow.otf", "OTTO slow", std::nullopt);
  const std::string fast = add("Fast.otf", "OTTO fast", std::nullopt);
  const fs::path started = sandbox.root / "slow-started";
  // The engine gets the font path as "$2", and that path contains the project identifier, so one
  // script can delay only the slow project. The marker file shows that the first open has reached
  // the engine.
  sandbox.use_fake_engine("case \"$2\" in *" + slow + "*) touch '" + started.string() +
                          "'; sleep 2;; esac\necho '{\"font\":\"'\"$2\"'\"}'");
  // Starts as a failure, so the check after the join passes only if the thread stored a real
  // answer.
  testing::CommandAnswer first{false, nullptr, "not run", nullptr};
  std::thread opening([&] { first = open(slow); });
  // Waits at most about 5 seconds (500 times 10 ms). Starting the second open before the marker
  // exists could reverse the order of the two.
  for (int i = 0; i < 500 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(started));
  auto second = open(fast);
  ASSERT_TRUE(second.ok) << second.error;
  opening.join();
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(first.value.is_null());

  Json payload = take();
  EXPECT_EQ(payload["localProjectId"], fast);
  // The script echoes the font path it was given, so finding the fast identifier shows that the
  // inspection belongs to the same project as the font.
  EXPECT_NE(payload["inspectionJson"].get<std::string>().find(fast), std::string::npos);
  EXPECT_EQ(editor_loads(), 1u);
}

TEST(OpenedFontTest, FormatsAndSignatures) {
  // The extension is compared without regard to case and needs its dot: ".ttf" counts, "glyphs"
  // does not. A plain ".zip" is unknown, while ".UFO.ZIP" is "ufo".
  const std::pair<const char*, const char*> formats[] = {
      {"a.glyphs", "glyphs"}, {"A.UFO.ZIP", "ufo"}, {"a.otf", "otf"}, {"a.TTF", "ttf"},
      {"a.zip", "unknown"},   {"glyphs", "unknown"}, {".ttf", "ttf"},
  };
  for (const auto& [name, format] : formats) EXPECT_EQ(engine::detected_font_format(name), format) << name;
  // The length 4 is given explicitly because the first byte is zero, and a plain literal would end
  // there. "OTT" is one byte short of the "OTTO" mark and stays unknown.
  const std::pair<std::string, const char*> signatures[] = {
      {"OTTO....", "otf"},
      {std::string("\x00\x01\x00\x00", 4), "ttf"},
      {"true", "ttf"},
      {"PK\x03\x04", "zip"},
      {"{ a", "glyphs-text"},
      {"{", "glyphs-text"},
      {"OTT", "unknown"},
      {"", "unknown"},
      {"<xml>", "unknown"},
  };
  for (const auto& [bytes, signature] : signatures) EXPECT_EQ(engine::content_signature(bytes), signature);
}

}  // namespace
}  // namespace tl::projects
