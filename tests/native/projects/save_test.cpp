/*
 * Checks what ends up on disk and on the service when a project's font, its editor state or its
 * warning dismissal is saved. A font save runs through the save_local_project command: it checks
 * the input, writes the project folder, publishes to the registry and uploads a load history
 * entry. The last two happen only for new bytes when the project already exists. State saves are
 * called directly and compare the new text with the stored one, to decide whether it counts as a
 * local change. Most tests seed a project first, save over it, then read the record and files back
 * from the sandbox.
 */
#include "projects/save.h"

#include <gtest/gtest.h>

#include "engine/bytes.h"
#include "platform/random.h"
#include "project_fixture.h"
#include "shell/files.h"

namespace tl::projects {
namespace {

using testing::base64;
using testing::call_command;
using testing::Json;
using testing::ProjectSandbox;
using testing::read_file;
using testing::summary;
using testing::write_file;

constexpr const char* kRegistry = "desktop-app/project-registry.php";
constexpr const char* kHistory = "desktop-app/load-history.php";
// Two entries in fontMaster, so a count taken from this source must be 2.
const std::string kTwoMasters = "{ fontMaster = ( { id = a; }, { id = b; } ); }";

// Saves go through the command and not the function behind it, so argument checks and the JSON
// answer are tested too.
class SaveProjectTest : public ::testing::Test {
 protected:
  ProjectSandbox sandbox;

  testing::CommandAnswer save(const Json& args) {
    return call_command(sandbox.app, sandbox.main, "save_local_project", args);
  }
};

TEST_F(SaveProjectTest, ANewProjectIsStoredPublishedAndRecorded) {
  // Taken before the save as a lower bound for updated_at, since the exact second cannot be known.
  const std::uint64_t before = shell::unix_now();
  ::testing::internal::CaptureStderr();
  // A null projectId asks for a new project. Stderr is captured around this one call, so the log
  // holds just its trace lines.
  auto answer = save({{"projectId", nullptr}, {"name", "Sans.glyphs"}, {"base64", base64(kTwoMasters)},
                      {"originalSourcePath", "/fonts/Sans.glyphs"}});
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok) << answer.error;
  const std::string id = answer.value["id"];
  ASSERT_TRUE(platform::parse_uuid(id));
  // Parsing gives back the canonical form, so equality shows that the new identifier is already
  // canonical and can name the folder as it is.
  EXPECT_EQ(*platform::parse_uuid(id), id);
  EXPECT_EQ(read_file(sandbox.project(id) / kSourceFile), kTwoMasters);

  auto stored = sandbox.read_project(id);
  // The answer must match the record as it stands after the registry's reply was merged, not as
  // first written.
  EXPECT_EQ(answer.value, Json::parse(compact_project_text(stored)));
  EXPECT_EQ(stored.name, "Sans.glyphs");
  EXPECT_EQ(stored.format, "GLYPHS");
  EXPECT_EQ(stored.size, kTwoMasters.size());
  EXPECT_GE(stored.updated_at, before);
  EXPECT_EQ(stored.created_at, stored.updated_at);
  EXPECT_EQ(stored.master_count, 2u);
  EXPECT_EQ(stored.original_source_path.value_or(""), "/fonts/Sans.glyphs");
  EXPECT_EQ(stored.revision, 1u);  // the registry's answer, merged
  EXPECT_FALSE(stored.has_unpublished_changes);
  EXPECT_EQ(stored.local_change_generation, 1u);

  auto published = testing::registry_publishes(sandbox.service);
  ASSERT_EQ(published.count(id), 1u);
  // A first save publishes from base 0 with advance set, which is how the stored revision becomes
  // 1.
  EXPECT_EQ(published[id]["advance"], true);
  EXPECT_EQ(published[id]["claimExisting"], false);
  EXPECT_EQ(published[id]["baseRevision"], 0);

  auto uploads = sandbox.service.requests(kHistory, "POST");
  ASSERT_EQ(uploads.size(), 1u);
  auto entries = Json::parse(uploads[0]["bodyText"].get<std::string>())["entries"];
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["projectId"], id);
  EXPECT_EQ(entries[0]["format"], "GLYPHS");
  EXPECT_EQ(entries[0]["masterCount"], 2);
  // History entry and record share one timestamp, so the two can be matched.
  EXPECT_EQ(entries[0]["loadedAt"], stored.updated_at);
  EXPECT_EQ(entries[0]["projectExists"], true);
  EXPECT_NE(log.find("LOAD HISTORY TRACE · phase=font-save-sync · project=" + id + " · result=ok · returned=1\n"),
            std::string::npos)
      << log;
}

// Whether the bytes changed decides most columns. Equal bytes update the name and format but keep
// the generation at 7 and send nothing; new bytes raise it to 8, drop the previews, publish and
// record history.
TEST_F(SaveProjectTest, FieldTableForSavesIntoAnExistingProject) {
  // The seeded values differ from what a fresh save would produce, so a field that was reset and
  // not kept shows up at once.
  auto seeded = summary("", "Old.otf", 50);
  seeded.created_at = 40;
  seeded.master_count = 5;
  seeded.original_source_path = "/old/path.otf";
  seeded.revision = 3;
  seeded.local_change_generation = 7;
  seeded.warning_dismissed = true;
  seeded.warning_dismissed_revision = 2;
  seeded.registry_sync_error = "Earlier.";
  struct Row {
    const char* what;
    std::string name;
    std::string bytes;
    Json master_count;
    Json source_path;
    bool previews_left;
    std::uint32_t count_after;
    std::string path_after;
    std::uint64_t generation_after;
    bool published;
  };
  // A count of 0 means none given: equal bytes keep 5, while new .glyphs bytes are counted and
  // give 2. A path of blanks leaves the old one in place, but "/new.otf " is stored with its
  // trailing space, so the blank test does not trim the value.
  const Row rows[] = {
      {"same bytes, no count", "Renamed.otf", "OLD!", nullptr, "   ", true, 5, "/old/path.otf", 7, false},
      {"same bytes, count given", "Renamed.otf", "OLD!", 9u, nullptr, true, 9, "/old/path.otf", 7, false},
      {"same bytes, count 0 like none", "Renamed.otf", "OLD!", 0u, "/new.otf ", true, 5, "/new.otf ", 7, false},
      {"new bytes: a .ufo.zip counts 1", "Sans.ufo.zip", "PK\x03\x04zip", nullptr, nullptr, false, 1, "/old/path.otf", 8, true},
      {"new bytes: a .glyphs counts its masters", "Sans.glyphs", kTwoMasters, 0u, nullptr, false, 2, "/old/path.otf", 8, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string id = platform::new_uuid_v4();
    // A new identifier for each row, together with the cleared request list, keeps the rows from
    // seeing each other's project or requests.
    seeded.id = id;
    sandbox.service.control("DELETE", "requests");
    sandbox.put_project(seeded, std::string("OLD!"));
    // The folder has to exist beforehand, otherwise its absence after a save with new bytes would
    // prove nothing.
    fs::create_directories(sandbox.project(id) / kPreviewsFolder);
    Json args = {{"projectId", id}, {"name", row.name}, {"base64", base64(row.bytes)}};
    // Null in the table means the argument is left out altogether, not sent as null.
    if (!row.master_count.is_null()) args["masterCount"] = row.master_count;
    if (!row.source_path.is_null()) args["originalSourcePath"] = row.source_path;
    auto answer = save(args);
    ASSERT_TRUE(answer.ok) << answer.error;
    auto stored = sandbox.read_project(id);
    EXPECT_EQ(stored.name, row.name);
    EXPECT_EQ(stored.format, project_format(row.name));
    EXPECT_EQ(stored.size, row.bytes.size());
    EXPECT_GT(stored.updated_at, 50u);
    EXPECT_EQ(stored.created_at, 40u);
    EXPECT_EQ(stored.master_count, row.count_after);
    EXPECT_EQ(stored.original_source_path.value_or(""), row.path_after);
    EXPECT_EQ(stored.local_change_generation, row.generation_after);
    // The dismissal belongs to the user's choice about revision 2, so neither kind of save may
    // reset it.
    EXPECT_TRUE(stored.warning_dismissed);
    EXPECT_EQ(stored.warning_dismissed_revision, 2u);
    EXPECT_EQ(fs::exists(sandbox.project(id) / kPreviewsFolder), row.previews_left);
    EXPECT_EQ(read_file(sandbox.project(id) / kSourceFile), row.bytes);
    EXPECT_EQ(sandbox.service.requests(kRegistry).empty(), !row.published);
    EXPECT_EQ(sandbox.service.requests(kHistory).empty(), !row.published);
    if (row.published) {
      // The registry knew nothing of it: created from base 3 at 4.
      EXPECT_EQ(stored.revision, 4u);
      EXPECT_FALSE(stored.has_unpublished_changes);
      EXPECT_FALSE(stored.registry_sync_error);
    } else {
      // Nothing was published, so the revision stays 3 and the earlier registry error has to
      // remain visible.
      EXPECT_EQ(stored.revision, 3u);
      EXPECT_FALSE(stored.has_unpublished_changes);
      EXPECT_EQ(stored.registry_sync_error.value_or(""), "Earlier.");
    }
  }
}

TEST_F(SaveProjectTest, ACapitalUuidNamesTheSameProjectAndAnInvalidOneMakesANewProject) {
  // One project, one folder: an identifier in capitals is the project of
  // the same UUID in the canonical lower-case form.
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  const std::string lower = "0f8fad5b-d9cb-469f-a165-70867728950e";
  auto answer = save({{"projectId", lower}, {"name", "A.glyphs"}, {"base64", base64("{}")}});
  ASSERT_TRUE(answer.ok) << answer.error;
  // One byte more than the first save, so the file check below can tell that the second save
  // really wrote into the same folder.
  answer = save({{"projectId", upper}, {"name", "A.glyphs"}, {"base64", base64("{\n}")}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value["id"], lower);
  EXPECT_TRUE(fs::exists(sandbox.project(lower) / kProjectFile));
  EXPECT_EQ(read_file(sandbox.project(lower) / kSourceFile), "{\n}");
  // Counted before the loop below, whose saves add folders of their own.
  std::size_t folders = 0;
  for (const auto& entry : fs::directory_iterator(sandbox.project(lower).parent_path())) {
    (void)entry;
    ++folders;
  }
  EXPECT_EQ(folders, 1u) << "no second folder for the capital form";

  // An identifier that is no UUID is not an error: the save goes ahead under a newly made one.
  for (const Json& id : {Json(""), Json("project-1")}) {
    answer = save({{"projectId", id}, {"name", "B.glyphs"}, {"base64", base64("{}")}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_NE(answer.value["id"], id);
    EXPECT_TRUE(platform::parse_uuid(answer.value["id"].get<std::string>()));
  }
}

// A new project that the registry refuses must vanish again, so the user is not left with a
// project the save reported as failed. No history entry is sent for it either.
TEST_F(SaveProjectTest, ARefusedPublishOfANewProjectLeavesNoFolder) {
  sandbox.service.script({{"path", kRegistry},
                          {"method", "POST"},
                          {"status", 403},
                          {"json", {{"error", "Projects are paused."}, {"code", "paused"}}}});
  auto answer = save({{"name", "Sans.glyphs"}, {"base64", base64(kTwoMasters)}});
  EXPECT_EQ(answer.error, "Projects are paused.");
  EXPECT_TRUE(fs::is_empty(sandbox.projects()));
  EXPECT_TRUE(sandbox.service.requests(kHistory).empty());
}

// In contrast to a new project, an existing one stays saved when the registry refuses it. The
// command succeeds, and the refusal is kept in the record for a later publish to clear.
TEST_F(SaveProjectTest, ARefusedPublishOfAnExistingProjectIsMergedAndTraced) {
  const std::string id = platform::new_uuid_v4();
  sandbox.put_project(summary(id, "Sans.glyphs", 5), std::string("old"));
  sandbox.service.script({{"path", kRegistry},
                          {"method", "POST"},
                          {"status", 503},
                          {"json", {{"error", "Try later."}, {"code", "busy"}, {"diagnostic", "queue full"}}}});
  ::testing::internal::CaptureStderr();
  auto answer = save({{"projectId", id}, {"name", "Sans.glyphs"}, {"base64", base64("new")}});
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value["registrySyncError"], "Try later. (busy) [queue full]");
  EXPECT_EQ(answer.value["hasUnpublishedChanges"], true);
  EXPECT_EQ(sandbox.read_project(id).registry_sync_error.value_or(""), "Try later. (busy) [queue full]");
  // The trace line carries the bare sentence, whereas the record also has the code and the
  // diagnostic.
  EXPECT_NE(log.find("PROJECT REGISTRY TRACE · phase=source-save · project=" + id + " · error=Try later.\n"),
            std::string::npos)
      << log;
}

TEST_F(SaveProjectTest, TheSizeLimitAndTheBase64AreChecked) {
  // 110 times 1,048,576 bytes. The limit applies to the decoded font, not to the longer base64
  // text, and is inclusive: exactly this size passes, one byte more is refused.
  const std::size_t limit = 115'343'360;
  std::string font(limit, 'x');
  auto answer = save({{"name", "Big.otf"}, {"base64", base64(font)}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value["size"], limit);
  EXPECT_EQ(fs::file_size(sandbox.project(answer.value["id"]) / kSourceFile), limit);

  font.push_back('x');
  // The accepted font above already made a folder, so the count before and after is compared
  // instead of expecting none.
  auto folders = std::distance(fs::directory_iterator(sandbox.projects()), fs::directory_iterator());
  EXPECT_EQ(save({{"name", "Big.otf"}, {"base64", base64(font)}}).error, "The font is too large.");
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.projects()), fs::directory_iterator()), folders);

  // Decoding is strict. Besides foreign characters it refuses missing padding ("abc"), a trailing
  // line break, padding in the middle, and leftover bits that are not zero: in "QR==" the R ends
  // in 0001, where only 0000 would be allowed.
  for (const char* text : {"abc", "YWJj\n", "YW=j", "!!!!", "😀", "QUJD😀==", "QQ=\xff", "QR==", "QUJ="})
    EXPECT_EQ(save({{"name", "A.otf"}, {"base64", text}}).error, "The local project data is invalid.") << text;
  // A missing argument is caught while the command reads its arguments, hence the different
  // wording.
  EXPECT_EQ(save({{"name", "A.otf"}}).error,
            "invalid args `base64` for command `save_local_project`: command save_local_project missing "
            "required key base64");
}

TEST_F(SaveProjectTest, AnExistingProjectsMetadataIsWrittenBeforeItsFont) {
  const std::string id = platform::new_uuid_v4();
  auto first = save({{"projectId", id}, {"name", "A.glyphs"}, {"base64", base64("{}")}});
  ASSERT_TRUE(first.ok) << first.error;
  const std::string metadata = read_file(sandbox.project(id) / kProjectFile);

  // A font that cannot be replaced (a folder in its place) leaves the
  // metadata as it was: it still describes the font that is there.
  fs::remove(sandbox.project(id) / kSourceFile);
  // The entry inside keeps the folder from being empty, so a file cannot simply take its place.
  fs::create_directories(sandbox.project(id) / kSourceFile / "in-the-way");
  auto refused = save({{"projectId", id}, {"name", "B.glyphs"}, {"base64", base64("{\n\n}")}});
  EXPECT_EQ(refused.error, "The local project could not be saved.");
  EXPECT_EQ(read_file(sandbox.project(id) / kProjectFile), metadata);
  fs::remove_all(sandbox.project(id) / kSourceFile);
  // Puts back the two-byte font that the first save stored, so the metadata and the font agree
  // again for the next part.
  write_file(sandbox.project(id) / kSourceFile, "{}");

  // Cut short between the two writes: the new metadata and the old font,
  // which its `size` tells apart; start-up sets the record to the font there.
  auto record = sandbox.read_project(id);
  // Imitates the interrupted save: the record claims 4 bytes while the font on disk has 2. The
  // unpublished flag is cleared so that the repair has to set it.
  record.size = 4;
  record.name = "B.glyphs";
  record.has_unpublished_changes = false;
  sandbox.put_project(record);
  // Returns 0 although the record gets repaired, so a repair is not part of this count.
  EXPECT_EQ(tidy_project_folders(sandbox.app), 0u);
  auto repaired = sandbox.read_project(id);
  EXPECT_EQ(repaired.size, 2u);
  EXPECT_TRUE(repaired.has_unpublished_changes);
  // Only what the font contradicts is corrected; the name from the new metadata stays.
  EXPECT_EQ(repaired.name, "B.glyphs");
}

TEST(SaveSignedOutTest, NothingIsWritten) {
  ProjectSandbox signed_out(false);
  auto answer = call_command(signed_out.app, signed_out.main, "save_local_project",
                             {{"name", "A.glyphs"}, {"base64", base64("{}")}});
  EXPECT_EQ(answer.error, "Sign in before accessing local projects.");
  // The refusal has to come before any folder is made, so not even the parent of the user folders
  // may exist.
  EXPECT_FALSE(fs::exists(fs::path(signed_out.app.paths.data_dir) / "Users"));
}

// Starts each test with a font, a state and a record at generation 3. The members depend on their
// order: seeded is built by a lambda that reads id, so id must be declared before it.
class SaveStateTest : public ::testing::Test {
 protected:
  ProjectSandbox sandbox;
  std::string id = platform::new_uuid_v4();
  LocalProjectSummary seeded = [this] {
    auto p = summary(id, "Sans.otf", 50);
    p.master_count = 4;
    p.local_change_generation = 3;
    return p;
  }();

  void SetUp() override {
    sandbox.put_project(seeded, std::string("font"));
    // The state is written directly, not through a save, so the generation is still 3 and no
    // previous state exists yet.
    write_file(sandbox.project(id) / kStateFile, R"({"v":1})");
  }
  // Calls the function itself. An empty result means success; otherwise it holds the sentence for
  // the user.
  std::optional<std::string> save(const std::string& text, std::optional<std::uint32_t> count = std::nullopt) {
    return save_local_project_state(sandbox.app, id, text, count);
  }
};

TEST_F(SaveStateTest, AnUnchangedStateLeavesProjectJsonAsItWas) {
  const std::string before = read_file(sandbox.project(id) / kProjectFile);
  // The content alone could not reveal a rewrite with equal text, so the time of the last write is
  // compared too.
  const auto written = fs::last_write_time(sandbox.project(id) / kProjectFile);
  EXPECT_EQ(save(R"({"v":1})"), std::nullopt);
  // No count, a count of 0 and the stored count of 4 all amount to no change.
  EXPECT_EQ(save(R"({"v":1})", 0), std::nullopt);
  EXPECT_EQ(save(R"({"v":1})", 4), std::nullopt);
  EXPECT_EQ(read_file(sandbox.project(id) / kProjectFile), before);
  EXPECT_EQ(fs::last_write_time(sandbox.project(id) / kProjectFile), written);
  // Even an unchanged save moves the old state to the previous one, so both files now hold the
  // same text.
  EXPECT_EQ(read_file(sandbox.project(id) / kPreviousStateFile), R"({"v":1})");
  EXPECT_EQ(read_file(sandbox.project(id) / kStateFile), R"({"v":1})");

  // A different count alone changes only the count.
  EXPECT_EQ(save(R"({"v":1})", 6), std::nullopt);
  auto stored = sandbox.read_project(id);
  auto expected = seeded;
  expected.master_count = 6;
  // Comparing the whole record shows that the generation and updated_at did not move with the
  // count.
  EXPECT_EQ(stored, expected);
}

TEST_F(SaveStateTest, AChangedStateCountsAsALocalChange) {
  EXPECT_EQ(save(R"({"v":2})"), std::nullopt);
  auto stored = sandbox.read_project(id);
  EXPECT_TRUE(stored.has_unpublished_changes);
  // One changed state, one step: from the seeded 3 to 4. A publish still waiting for its reply
  // sees the difference and keeps the unpublished flag.
  EXPECT_EQ(stored.local_change_generation, 4u);
  EXPECT_GT(stored.updated_at, 50u);
  EXPECT_EQ(stored.master_count, 4u);
  EXPECT_EQ(read_file(sandbox.project(id) / kPreviousStateFile), R"({"v":1})");
  EXPECT_EQ(read_file(sandbox.project(id) / kStateFile), R"({"v":2})");

  // A bare null is valid JSON and therefore a valid state. It differs from the stored text, so the
  // generation goes to 5, and the count given replaces 4.
  EXPECT_EQ(save("null", 2), std::nullopt);
  stored = sandbox.read_project(id);
  EXPECT_EQ(stored.local_change_generation, 5u);
  EXPECT_EQ(stored.master_count, 2u);

  // The generation saturates.
  stored.local_change_generation = UINT64_MAX;
  sandbox.put_project(stored);
  // One more step would wrap to 0 and make the newest change look like the oldest, so the value
  // must stay at its maximum.
  EXPECT_EQ(save("[]"), std::nullopt);
  EXPECT_EQ(sandbox.read_project(id).local_change_generation, UINT64_MAX);
}

TEST_F(SaveStateTest, RefusalsAndAnInvalidMetadataFile) {
  EXPECT_EQ(save_local_project_state(sandbox.app, "nope", "{}", std::nullopt),
            std::optional<std::string>("The local project identifier is invalid."));
  EXPECT_EQ(save("{"), std::optional<std::string>("The local project state is invalid."));
  // Nesting past the shared limit of 512 is no state; 512 levels are.
  for (std::size_t depth : {513u, 100000u})
    EXPECT_EQ(save(std::string(depth, '[') + std::string(depth, ']')),
              std::optional<std::string>("The local project state is invalid."))
        << depth;
  // A well-formed identifier without a project gets a different sentence from the malformed "nope"
  // above.
  EXPECT_EQ(save_local_project_state(sandbox.app, platform::new_uuid_v4(), "{}", std::nullopt),
            std::optional<std::string>("The local project was not found."));
  // None of the refusals above may have touched the stored state.
  EXPECT_EQ(read_file(sandbox.project(id) / kStateFile), R"({"v":1})");

  // An old state that is not JSON is not kept as the previous state.
  write_file(sandbox.project(id) / kStateFile, "garbage");
  EXPECT_EQ(save(R"({"v":3})"), std::nullopt);
  EXPECT_FALSE(fs::exists(sandbox.project(id) / kPreviousStateFile));

  // Valid JSON but no project record. The state is saved all the same, so the user's edits are not
  // lost, and the unreadable metadata is left as it is, not replaced by a guess.
  write_file(sandbox.project(id) / kProjectFile, "{}");
  EXPECT_EQ(save(R"({"v":4})"), std::nullopt);
  EXPECT_EQ(read_file(sandbox.project(id) / kStateFile), R"({"v":4})");
  EXPECT_EQ(read_file(sandbox.project(id) / kProjectFile), "{}");
}

TEST(DismissWarningTest, StoresTheRevisionAndRefusesWhatItCannotRead) {
  ProjectSandbox sandbox;
  const std::string id = platform::new_uuid_v4();
  sandbox.put_project(summary(id, "Sans.glyphs", 1));
  // Pairs of the revision given and the one stored. 0 is raised to 1, and 7 is kept and replaces
  // the 1 from the first round.
  for (const auto& [given, stored] : {std::pair<std::uint64_t, std::uint64_t>{0, 1}, {7, 7}}) {
    auto answer = call_command(sandbox.app, sandbox.main, "dismiss_project_warning",
                               {{"projectId", id}, {"remoteRevision", given}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_TRUE(sandbox.read_project(id).warning_dismissed);
    EXPECT_EQ(sandbox.read_project(id).warning_dismissed_revision, stored);
  }
  EXPECT_EQ(dismiss_project_warning(sandbox.app, "x", 1),
            std::optional<std::string>("The local project identifier is invalid."));
  EXPECT_EQ(dismiss_project_warning(sandbox.app, platform::new_uuid_v4(), 1),
            std::optional<std::string>("The local project was not found."));
  // An identifier alone is not enough for a record. A dismissal has nowhere else to be stored, so
  // it fails here, whereas a state save carries on without readable metadata.
  write_file(sandbox.project(id) / kProjectFile, R"({"id":"x"})");
  EXPECT_EQ(dismiss_project_warning(sandbox.app, id, 1),
            std::optional<std::string>("The local project metadata is invalid."));
}

}  // namespace
}  // namespace tl::projects
