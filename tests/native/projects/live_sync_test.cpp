/*
 * Checks how a project follows a Glyphs source file on disk. A snapshot reads the file named in
 * the project's record and answers its signature, leaving out the bytes when the caller already
 * knows that signature. The chooser asks for a file through a scripted dialog, stores the path in
 * the record and answers the same kind of snapshot. The fixture drives both through their
 * commands, while the size limits and the benchmark call the functions beneath. One test holds the
 * metadata lock to fix the order of the chooser's read and write.
 */
#include "projects/live_sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/bytes.h"
#include "platform/dialogs.h"
#include "platform/random.h"
#include "project_fixture.h"

namespace tl::projects {
namespace {

using testing::call_command;
using testing::Json;
using testing::ProjectSandbox;
using testing::read_file;
using testing::summary;
using testing::write_file;

class LiveSyncTest : public ::testing::Test {
 protected:
  ProjectSandbox sandbox{ProjectSandbox::Mode::offline};
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs =
      std::make_shared<platform::ScriptedFileDialogs>();

  // The dialogs must be in place before a command runs; a test then queues its answers and looks
  // at what was shown.
  void SetUp() override { sandbox.app.provide<platform::FileDialogs>(dialogs); }

  // No path and an empty path are different records, and the tests use both.
  std::string add_project(const std::optional<std::string>& source_path) {
    const std::string id = platform::new_uuid_v4();
    auto p = summary(id, "Font.glyphs", 10);
    p.original_source_path = source_path;
    sandbox.put_project(p, "font bytes");
    return id;
  }
  testing::CommandAnswer snapshot(const std::string& id, const Json& known = nullptr) {
    Json args = {{"projectId", id}};
    // A null leaves the key out of the arguments altogether, which stands for a caller that has no
    // earlier snapshot.
    if (!known.is_null()) args["knownSignature"] = known;
    return call_command(sandbox.app, sandbox.main, "live_sync_snapshot", args);
  }
  testing::CommandAnswer choose(const std::string& id) {
    return call_command(sandbox.app, sandbox.main, "choose_live_sync_source", {{"projectId", id}});
  }
};

TEST_F(LiveSyncTest, SnapshotOfAFileAnswersItsKeysInOrderAndLeavesOutUnchangedBytes) {
  const fs::path source = sandbox.root / "Font.GLYPHS";  // capitals still name a Glyphs file
  const std::string bytes = "{\n.appVersion = \"3260\";\n}\n";
  write_file(source, bytes);
  const std::string id = add_project(source.string());
  // The signature is the SHA-256 of the file's bytes in hexadecimal, so it depends on the content
  // and not on the time or the name.
  const std::string signature = engine::sha256_hex(bytes);

  auto first = snapshot(id);
  ASSERT_TRUE(first.ok) << first.error;
  // Compares the dumped text because that also fixes the order of the keys, which comparing the
  // parsed values would not show.
  EXPECT_EQ(first.ordered.dump(), nlohmann::ordered_json({{"signature", signature},
                                                          {"name", "Font.GLYPHS"},
                                                          {"base64", engine::encode_base64(bytes)},
                                                          {"sourcePath", source.string()}})
                                      .dump());

  struct Case {
    Json known;
    bool sends_bytes;
  };
  // The current signature suppresses the bytes; a different one of the same length, or none,
  // brings them back. The signature itself is answered in all three cases.
  for (const Case& c : {Case{signature, false}, Case{std::string(64, '0'), true}, Case{nullptr, true}}) {
    auto answer = snapshot(id, c.known);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value["signature"], signature);
    EXPECT_EQ(answer.value["base64"].is_string(), c.sends_bytes) << c.known;
    if (!c.sends_bytes) {
      EXPECT_TRUE(answer.value["base64"].is_null());
    }
  }
}

TEST_F(LiveSyncTest, SourcesThatAreNotAnAccessibleGlyphsFileOfAtMost110MiBAreRefused) {
  // A folder with the right extension, so the name alone is not enough to be accepted.
  const fs::path folder = sandbox.root / "Folder.glyphs";
  fs::create_directories(folder);
  const fs::path text = sandbox.root / "Font.txt";
  write_file(text, "{}");
  const fs::path exact = sandbox.root / "Exact.glyphs";
  write_file(exact, "");
  // Grows the empty file to the exact limit without writing its content from here. The result is
  // all zero bytes and is still accepted, so a snapshot does not parse the source.
  fs::resize_file(exact, kLiveSyncSourceLimit);
  const fs::path over = sandbox.root / "Over.glyphs";
  write_file(over, "");
  // One byte more than the limit must be refused, which makes the limit itself inclusive.
  fs::resize_file(over, kLiveSyncSourceLimit + 1);

  struct Case {
    fs::path path;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {folder, kLiveSyncNotAccessible},
      {sandbox.root / "Missing.glyphs", kLiveSyncNotAccessible},
      {text, kLiveSyncNotAccessible},
      {exact, ""},
      {over, kLiveSyncTooLarge},
  };
  for (const Case& c : cases) {
    auto answer = live_sync_snapshot_for_path(c.path, std::nullopt);
    // An accepted answer has an empty error, so one comparison serves both outcomes.
    EXPECT_EQ(answer.error(), c.error) << c.path;
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << c.path;
      // Base64 writes 4 characters for every 3 bytes begun. The integer division rounds up: 4
      // bytes give (4 + 2) / 3 * 4 = 8 characters.
      EXPECT_EQ(answer->base64->size(), (kLiveSyncSourceLimit + 2) / 3 * 4);
    }
  }
}

TEST_F(LiveSyncTest, ProjectsWithoutAUsableRecordOrSourceAnswerTheirSentences) {
  const std::string without_source = add_project(std::nullopt);
  const std::string invalid = platform::new_uuid_v4();
  fs::create_directories(sandbox.project(invalid));
  // The file exists and is valid JSON, but its id is a number, so the answer must be the metadata
  // sentence and not "not found".
  write_file(sandbox.project(invalid) / kProjectFile, "{\"id\": 3}");

  struct Case {
    std::string id;
    std::string error;
  };
  // The rows fail one stage later as they go: the identifier, the project, its record, the source
  // path in it, and last the file at that path.
  const Case cases[] = {
      {"not-a-uuid", kInvalidProjectId},
      {platform::new_uuid_v4(), kProjectNotFound},
      {invalid, kLiveSyncMetadataInvalid},
      {without_source, kLiveSyncNeedsSource},
      {add_project(""), kLiveSyncNeedsSource},
      {add_project((sandbox.root / "Gone.glyphs").string()), kLiveSyncNotAccessible},
  };
  for (const Case& c : cases) {
    auto answer = snapshot(c.id);
    EXPECT_FALSE(answer.ok) << c.id;
    EXPECT_EQ(answer.error, c.error) << c.id;
  }
  // A snapshot that fails must not ask the user for a source.
  EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(LiveSyncTest, TheChooserStoresTheChosenPathAndAnswersItsSnapshot) {
  const std::string id = add_project(std::nullopt);
  const fs::path source = testing::glyphs_fixture("GlyphsUnitTestSans3.glyphs");
  // Kept to show that neither the dismissal nor the refused file below changes a byte of the
  // record.
  const std::string before = read_file(sandbox.project(id) / kProjectFile);

  // A non-UUID identifier is refused before any dialog; a dismissal answers null.
  EXPECT_EQ(choose("nope").error, kInvalidProjectId);
  EXPECT_TRUE(dialogs->shown().empty());
  // An empty answer plays the user closing the dialog, which is a success with a null value and
  // not an error.
  dialogs->answer(std::nullopt);
  auto dismissed = choose(id);
  ASSERT_TRUE(dismissed.ok) << dismissed.error;
  EXPECT_TRUE(dismissed.value.is_null());

  // A chosen file that is no Glyphs source writes nothing.
  const fs::path text = sandbox.root / "Font.txt";
  write_file(text, "{}");
  dialogs->answer(text);
  EXPECT_EQ(choose(id).error, kLiveSyncNotAccessible);
  EXPECT_EQ(read_file(sandbox.project(id) / kProjectFile), before);

  dialogs->answer(source);
  auto chosen = choose(id);
  ASSERT_TRUE(chosen.ok) << chosen.error;
  EXPECT_EQ(chosen.value["sourcePath"], source.string());
  EXPECT_EQ(chosen.value["name"], "GlyphsUnitTestSans3.glyphs");
  EXPECT_EQ(engine::decode_base64(chosen.value["base64"].get<std::string>()), read_file(source));
  EXPECT_EQ(sandbox.read_project(id).original_source_path, source.string());

  auto shown = dialogs->shown();
  // The dismissed, the refused and the accepted choice each opened one dialog; the invalid
  // identifier opened none.
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& s : shown) {
    EXPECT_EQ(s.kind, platform::ScriptedFileDialogs::Kind::open);
    EXPECT_EQ(s.request.title, "Choose Live Sync source");
    EXPECT_EQ(s.request.filter.label, "Glyphs source");
    EXPECT_EQ(s.request.filter.extensions, std::vector<std::string>{"glyphs"});
  }

  // The stored path is the one the next snapshot reads.
  auto next = snapshot(id, chosen.value["signature"]);
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_TRUE(next.value["base64"].is_null());
}

TEST_F(LiveSyncTest, TheChooserReadsTheRecordOnlyOnceItHoldsTheMetadataLock) {
  const std::string id = add_project(std::nullopt);
  const fs::path source = sandbox.root / "Font.glyphs";
  write_file(source, "{}");
  dialogs->answer(source);

  std::optional<testing::CommandAnswer> answer;
  // Declared outside the block so that it can be joined after the lock is released. Joining inside
  // would wait forever on a chooser that is itself waiting for the lock.
  std::thread chooser;
  {
    auto held = lock_project_metadata();
    ASSERT_TRUE(held);
    chooser = std::thread([&] { answer = choose(id); });
    // Gives the chooser time to reach the lock. If it is slower, the test still passes but no
    // longer exercises the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Another holder changes the record meanwhile; the chooser must build on it.
    auto p = sandbox.read_project(id);
    // A chooser that had read the record before taking the lock would write "Font.glyphs" back
    // over this name.
    p.name = "Renamed.glyphs";
    sandbox.put_project(p);
  }
  chooser.join();
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->error : "");
  auto stored = sandbox.read_project(id);
  EXPECT_EQ(stored.name, "Renamed.glyphs");
  EXPECT_EQ(stored.original_source_path, source.string());
}

// Benchmark, not a test: run with
//   build/bin/test_projects --gtest_also_run_disabled_tests --gtest_filter='*LiveSyncBenchmark*'
// It prints the time of one unchanged snapshot (read, hash, no bytes sent) of
// a 20 MB and of a 110 MiB source.
TEST(LiveSyncBenchmark, DISABLED_UnchangedSnapshotsOf20MBAnd110MiB) {
  ProjectSandbox box{ProjectSandbox::Mode::offline};
  for (std::uint64_t size : {std::uint64_t{20000000}, kLiveSyncSourceLimit}) {
    const fs::path source = box.root / "Big.glyphs";
    {
      // The inner block closes the stream, so the whole file is written out before the snapshot
      // reads it.
      std::ofstream out(source, std::ios::binary | std::ios::trunc);
      for (std::uint64_t written = 0; written < size;) {
        // The last piece is cut to what remains: 20,000,000 bytes are 19 pieces of 1 MiB and one
        // of 77,056 bytes.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, size - written));
        out << platform::random_bytes(n);
        written += n;
      }
    }
    const std::string id = platform::new_uuid_v4();
    auto p = summary(id, "Big.glyphs", 10);
    p.original_source_path = source.string();
    box.put_project(p, "");
    // Supplies the signature and is not timed.
    auto first = live_sync_snapshot(box.app, id, std::nullopt);
    ASSERT_TRUE(first) << first.error();
    const std::string signature = first->signature;
    // Larger than any real round in milliseconds, so the first round replaces it. The best of five
    // is the one least disturbed by other work.
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
      const auto start = std::chrono::steady_clock::now();
      auto again = live_sync_snapshot(box.app, id, signature);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // Makes sure that the timed path is the unchanged one, without bytes.
      ASSERT_TRUE(again && !again->base64);
      best = std::min(best, ms);
    }
    std::printf("Live Sync unchanged snapshot of %llu bytes: %.1f ms (best of 5)\n",
                static_cast<unsigned long long>(size), best);
  }
}

}  // namespace
}  // namespace tl::projects
