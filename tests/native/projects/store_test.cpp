/*
 * Checks how project records are read, written, listed and tidied, starting with functions on
 * plain text and ending with a folder tree on disk. The record, format and master-count tables
 * feed in strings and compare the results. The store tests build a ProjectSandbox, put records or
 * hand-written project.json files into it, and call the store through sandbox.app. Store calls
 * that can fail are compared by their exact error sentence. The metadata lock is state of the
 * whole process, so the test that ruins it keeps that to a child.
 */
#include "projects/store.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/random.h"
#include "project_fixture.h"
#include "projects/save.h"
#include "shell/account_status.h"

namespace tl::projects {
namespace {

using testing::ProjectSandbox;
using testing::read_file;
using testing::summary;
using testing::write_file;

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Builds a record with just the five required keys. `extra` goes in directly before the closing
// brace, so it has to be empty or begin with a comma. A key repeated in `extra` comes second in
// the text: with `,"size":5` the object holds size 4 and then size 5.
std::string minimal(const std::string& extra) {
  return std::string(R"({"id":")") + kId + R"(","name":"Sans.glyphs","format":"GLYPHS","size":4,"updatedAt":9)" +
         extra + "}";
}

TEST(ProjectRecordTest, ReaderTable) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  // Null is accepted for the two optional texts, but not for masterCount or for a flag. Numbers
  // are judged by how they are written as well as by value: 1.0 is refused as a size although it
  // is whole. masterCount has to fit 32 bits, so 4294967295 passes and 4294967296, one more, does
  // not. Unknown keys are allowed, yet even they may not occur twice.
  const Case cases[] = {
      {"the required keys alone", minimal(""), true},
      {"an extra key", minimal(R"(,"colour":"red")"), true},
      {"white space around the object", " \n" + minimal("") + "\t ", true},
      {"null for the source path", minimal(R"(,"originalSourcePath":null)"), true},
      {"null for the registry error", minimal(R"(,"registrySyncError":null)"), true},
      {"a duplicated member", minimal(R"(,"size":5)"), false},
      {"a duplicated unknown member", minimal(R"(,"x":1,"x":2)"), false},
      {"masterCount null", minimal(R"(,"masterCount":null)"), false},
      {"masterCount beyond 32 bits", minimal(R"(,"masterCount":4294967296)"), false},
      {"masterCount at the 32-bit limit", minimal(R"(,"masterCount":4294967295)"), true},
      {"a negative revision", minimal(R"(,"revision":-1)"), false},
      {"a fractional size", R"({"id":"a","name":"n","format":"F","size":1.0,"updatedAt":1})", false},
      {"a flag as text", minimal(R"(,"syncConflict":"true")"), false},
      {"a flag as null", minimal(R"(,"warningDismissed":null)"), false},
      {"the path as a number", minimal(R"(,"originalSourcePath":5)"), false},
      {"updatedAt missing", R"({"id":"a","name":"n","format":"F","size":1})", false},
      {"key names compare exactly", R"({"ID":"a","name":"n","format":"F","size":1,"updatedAt":1})", false},
      {"text after the object", minimal("") + "{}", false},
      {"an array", "[" + minimal("") + "]", false},
  };
  // One loop covers valid and invalid rows, and `what` names the row that failed, since EXPECT
  // carries on to the next.
  for (const auto& c : cases) EXPECT_EQ(read_local_project(c.text).has_value(), c.valid) << c.what;

  // Optional keys that are absent do not fail the reading: numbers become 0, texts have no value
  // and flags are false.
  auto defaults = read_local_project(minimal(""));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->created_at, 0u);
  EXPECT_EQ(defaults->master_count, 0u);
  EXPECT_FALSE(defaults->original_source_path);
  EXPECT_FALSE(defaults->registry_sync_error);
  EXPECT_FALSE(defaults->has_unpublished_changes || defaults->sync_conflict || defaults->warning_dismissed);
}

TEST(ProjectRecordTest, PrettyAndCompactFormsAreByteExact) {
  // The name mixes a letter outside ASCII, a quote and a line break. The letter has to come out as
  // its own UTF-8 bytes, the other two as escapes.
  LocalProjectSummary p = summary(kId, "Dé\"mo\n.glyphs", 1700000000);
  p.size = 123;
  p.created_at = 1600000000;
  p.master_count = 3;
  // The largest unsigned 64-bit value. A detour through a signed or floating-point number would
  // change its digits in the text.
  p.revision = 18446744073709551615u;
  p.has_unpublished_changes = true;
  p.local_change_generation = 2;
  p.registry_sync_error = "Refused (code) [why]";
  p.warning_dismissed_revision = 4;
  const std::string pretty = std::string("{\n  \"id\": \"") + kId +
                             "\",\n"
                             "  \"name\": \"Dé\\\"mo\\n.glyphs\",\n"
                             "  \"format\": \"GLYPHS\",\n"
                             "  \"size\": 123,\n"
                             "  \"updatedAt\": 1700000000,\n"
                             "  \"createdAt\": 1600000000,\n"
                             "  \"masterCount\": 3,\n"
                             "  \"originalSourcePath\": null,\n"
                             "  \"revision\": 18446744073709551615,\n"
                             "  \"hasUnpublishedChanges\": true,\n"
                             "  \"localChangeGeneration\": 2,\n"
                             "  \"syncConflict\": false,\n"
                             "  \"registrySyncError\": \"Refused (code) [why]\",\n"
                             "  \"warningDismissed\": false,\n"
                             "  \"warningDismissedRevision\": 4\n"
                             "}";
  EXPECT_EQ(*pretty_project_text(p), pretty);
  // Inside the raw string \" and \n are two characters each, so the expected text holds the same
  // escapes as the pretty form. The two forms differ in white space alone.
  EXPECT_EQ(compact_project_text(p),
            std::string(R"({"id":")") + kId +
                R"(","name":"Dé\"mo\n.glyphs","format":"GLYPHS","size":123,"updatedAt":1700000000,)"
                R"("createdAt":1600000000,"masterCount":3,"originalSourcePath":null,)"
                R"("revision":18446744073709551615,"hasUnpublishedChanges":true,)"
                R"("localChangeGeneration":2,"syncConflict":false,"registrySyncError":"Refused (code) [why]",)"
                R"("warningDismissed":false,"warningDismissedRevision":4})");
  // Reading the text back gives an equal record, so the null path returns as an absent one and the
  // 64-bit revision keeps its last digit.
  EXPECT_EQ(read_local_project(pretty), p);
}

// The key names of the first record of a command's answer (an object, or
// the first element of an array), in the order answered.
std::vector<std::string> answered_keys(const testing::CommandAnswer& answer) {
  std::vector<std::string> keys;
  // An empty array has no element 0, so a command that answers a list must have at least one
  // record by the time this is called.
  const auto& record = answer.ordered.is_array() ? answer.ordered.at(0) : answer.ordered;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

TEST(ProjectRecordTest, CommandRepliesKeepEachRecordsKeyOrder) {
  ProjectSandbox sandbox;
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a lambda that returns
  // the answer. A failed command is therefore reported, and the test goes on with whatever answer
  // came.
  auto call = [&](const std::string& name, const testing::Json& args) {
    auto answer = testing::call_command(sandbox.app, sandbox.main, name, args);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.error;
    return answer;
  };
  // The same keys in the same order as in the stored project.json. The saving command and the
  // local listing must both answer with this shape.
  const std::vector<std::string> project_keys = {
      "id", "name", "format", "size", "updatedAt", "createdAt", "masterCount", "originalSourcePath",
      "revision", "hasUnpublishedChanges", "localChangeGeneration", "syncConflict", "registrySyncError",
      "warningDismissed", "warningDismissedRevision"};
  // Account projects share the first seven keys with local ones and then differ, so the two lists
  // cannot stand in for each other.
  const std::vector<std::string> workspace_keys = {
      "id", "name", "format", "size", "updatedAt", "createdAt", "masterCount", "loaded", "updateAvailable",
      "syncConflict", "revision", "remoteRevision", "deleted", "warningDismissed", "warningDismissedRevision"};
  const std::vector<std::string> history_keys = {"id",          "projectId", "name",         "format",
                                                 "masterCount", "loadedAt",  "projectExists"};

  // The save has to come first, because it gives the local listing a first record whose keys can
  // be read.
  EXPECT_EQ(answered_keys(call("save_local_project", {{"name", "Sans.glyphs"}, {"base64", testing::base64("{}")}})),
            project_keys);
  EXPECT_EQ(answered_keys(call("list_local_projects", testing::Json::object())), project_keys);
  EXPECT_EQ(answered_keys(call("list_account_projects", testing::Json::object())), workspace_keys);
  EXPECT_EQ(answered_keys(call("list_load_history", testing::Json::object())), history_keys);
}

TEST(ProjectFormatTest, Table) {
  // The format is the upper-cased text after the last dot, except that .ufo.zip counts as one
  // ending in any letter case. A dot that begins the name, or one in a folder part as in a.b/Sans,
  // does not start an ending, and those names give FONT. A dot at the very end gives an empty
  // format. A byte that is not valid UTF-8 also leads to FONT.
  const std::pair<const char*, const char*> cases[] = {
      {"Sans.glyphs", "GLYPHS"},     {"Sans.UFO.ZIP", "UFO ZIP"}, {"Sans.ufo.zip", "UFO ZIP"},
      {"Sans.otf", "OTF"},           {"Sans.TtF", "TTF"},         {"Sans", "FONT"},
      {".glyphs", "FONT"},           {"Sans.", ""},               {"a.b/Sans", "FONT"},
      {"Sans.zip", "ZIP"},           {"Sans.\xff", "FONT"},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(project_format(name), format) << name;
}

TEST(BasicMasterCountTest, Table) {
  // Three masters, written to mislead a plain count of brackets: the second has brackets inside
  // quotes and a nested list with a brace pair of its own, and the third has an escaped quote
  // followed by a parenthesis. Only the outermost braces of the fontMaster list count.
  const std::string three = R"({ fontMaster = ( { id = "a"; }, { name = "Bold (x) {y}"; axes = ( { a = 1; } ); }, { custom = "\"(" ; } ); })";
  // A text that stops early still counts the masters closed so far, here 2. In the row with
  // backslashes the text reads "a\\", so the quote after them closes the string; taken as an
  // escaped quote it would hide the second master. The invalid byte in the last row makes the
  // result 0, although a complete master stands before it.
  const std::pair<std::string, std::uint32_t> glyphs_cases[] = {
      {three, 3},
      {"{ fontMaster = ( ); }", 0},
      {"{ glyphs = ( {} ); }", 0},
      {"{ fontMaster = ( { a = 1; }, { b = 2; }", 2},  // the text ends first
      {"{ fontMaster = ( { name = \"a\\\\\"; }, { } ); }", 2},  // an escaped backslash ends the string
      {"{ fontMaster = ( { }\xff ); }", 0},
  };
  for (const auto& [text, count] : glyphs_cases) EXPECT_EQ(basic_master_count("Sans.glyphs", text), count) << text;
  // The file name decides whether the text is looked at, and its letter case does not matter. A
  // .ufo.zip gives 1 whatever its content, and an .otf gives 0 even for text that lists three
  // masters.
  EXPECT_EQ(basic_master_count("Sans.GLYPHS", three), 3u);
  EXPECT_EQ(basic_master_count("Sans.ufo.zip", "anything"), 1u);
  EXPECT_EQ(basic_master_count("Sans.otf", three), 0u);
  // This function does take .glyphs as an ending here, unlike project_format, which answers FONT
  // for the same name.
  EXPECT_EQ(basic_master_count(".glyphs", three), 3u);
}

TEST(LocalStoreTest, ProjectsFolderNeedsAnAccount) {
  ProjectSandbox sandbox(false);
  auto folder = projects_directory(sandbox.app);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Sign in before accessing local projects.");
  // The listing passes on the folder's error and does not answer an empty list, so a caller can
  // tell signed out from no projects.
  EXPECT_EQ(list_local_projects(sandbox.app).error(), "Sign in before accessing local projects.");
}

TEST(LocalStoreTest, FolderLiesUnderTheAccountStorageKey) {
  ProjectSandbox sandbox;
  auto folder = projects_directory(sandbox.app);
  ASSERT_TRUE(folder) << folder.error();
  // Walks up from the last part of the path: Projects, then a folder with a 64-character name for
  // the account, then Users in the data folder.
  EXPECT_EQ(folder->filename(), "Projects");
  EXPECT_EQ(folder->parent_path().filename().string().size(), 64u);
  EXPECT_EQ(folder->parent_path().parent_path(), fs::path(sandbox.app.paths.data_dir) / "Users");
  EXPECT_TRUE(fs::is_directory(*folder));
}

TEST(LocalStoreTest, ListingSkipsInvalidFoldersAndSortsNewestFirst) {
  ProjectSandbox sandbox;
  // No projects is a success with an empty list, not an error.
  ASSERT_EQ(list_local_projects(sandbox.app)->size(), 0u);

  const std::string older = platform::new_uuid_v4(), newer = platform::new_uuid_v4();
  const std::string tie_a = platform::new_uuid_v4(), tie_b = platform::new_uuid_v4();
  // Times 10, 30, 20 and 20 are put in unsorted. The expected order is New, the two ties, then
  // Old.
  sandbox.put_project(summary(older, "Old.glyphs", 10));
  sandbox.put_project(summary(newer, "New.glyphs", 30));
  sandbox.put_project(summary(tie_a, "TieA.glyphs", 20));
  sandbox.put_project(summary(tie_b, "TieB.glyphs", 20));
  // Not listed: no project.json, one without updatedAt, one naming another
  // folder, one whose id is not a UUID.
  fs::create_directories(sandbox.project(platform::new_uuid_v4()));
  const std::string lacking = platform::new_uuid_v4();
  fs::create_directories(sandbox.project(lacking));
  // The id agrees with the folder name, so the missing updatedAt is the one reason left to skip
  // this record.
  write_file(sandbox.project(lacking) / kProjectFile,
             R"({"id":")" + lacking + R"(","name":"n","format":"F","size":1})");
  const std::string copy = platform::new_uuid_v4();
  fs::create_directories(sandbox.project(copy));
  // A record valid in itself, lying in a folder of another name. Were the id not compared with the
  // folder, the newest project would be listed twice.
  write_file(sandbox.project(copy) / kProjectFile, read_file(sandbox.project(newer) / kProjectFile));
  // Time 40 is the latest of all, so this record would come first if it were let in. Its id would
  // also lead out of the projects folder when used as a path.
  auto outside = summary("../../escape", "Escape.glyphs", 40);
  fs::create_directories(sandbox.project("escape"));
  write_file(sandbox.project("escape") / kProjectFile, *pretty_project_text(outside));

  auto listed = list_local_projects(sandbox.app);
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> ids;
  for (const auto& p : *listed) ids.push_back(p.id);
  // Stops here on a wrong count, because the lines below index up to ids[3].
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], newer);
  EXPECT_EQ(ids[3], older);
  // Equal times keep the folder listing's order.
  std::vector<std::string> listing_order;
  // The order of a directory iterator is not specified, so the test reads it from the same folder
  // and does not assume which tie comes first.
  for (const auto& entry : fs::directory_iterator(sandbox.projects()))
    if (entry.path().filename() == tie_a || entry.path().filename() == tie_b)
      listing_order.push_back(entry.path().filename().string());
  EXPECT_EQ((std::vector<std::string>{ids[1], ids[2]}), listing_order);
}

TEST(LocalStoreTest, ExtraKeysAreListedAndGoneAfterARewrite) {
  ProjectSandbox sandbox;
  const std::string id = platform::new_uuid_v4();
  fs::create_directories(sandbox.project(id));
  write_file(sandbox.project(id) / kProjectFile,
             R"({"id":")" + id + R"(","name":"Sans.otf","format":"OTF","size":1,"updatedAt":5,"legacyFlag":true})");
  auto listed = list_local_projects(sandbox.app);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_FALSE(listed->front().original_source_path);
  // The answer is an error text if there is one, so nullopt means the write succeeded.
  ASSERT_EQ(write_local_project_metadata(sandbox.app, listed->front()), std::nullopt);
  const std::string rewritten = read_file(sandbox.project(id) / kProjectFile);
  // The file is written from the record's own fields, which have no place for an unknown key. The
  // two absent texts, in contrast, are written out as null.
  EXPECT_EQ(rewritten.find("legacyFlag"), std::string::npos);
  EXPECT_NE(rewritten.find("\"originalSourcePath\": null"), std::string::npos);
  EXPECT_NE(rewritten.find("\"registrySyncError\": null"), std::string::npos);
}

TEST(LocalStoreTest, MetadataWriteNeedsTheFolderAndLatestFallsBackToTheSnapshot) {
  ProjectSandbox sandbox;
  // Never put into the sandbox, so its folder does not exist. The write fails and does not create
  // the folder, and the lookup below has nothing to read and hands back the record it was given.
  auto missing = summary(platform::new_uuid_v4(), "Sans.glyphs", 1);
  EXPECT_EQ(write_local_project_metadata(sandbox.app, missing),
            std::optional<std::string>("The temporary project file could not be created."));
  EXPECT_EQ(latest_local_project_metadata(sandbox.app, missing), missing);

  auto stored = summary(platform::new_uuid_v4(), "Sans.glyphs", 1);
  sandbox.put_project(stored);
  auto snapshot = stored;
  snapshot.revision = 9;
  // The record on disk wins over the one passed in, even though the snapshot carries a revision of
  // 9 that the stored one lacks.
  EXPECT_EQ(latest_local_project_metadata(sandbox.app, snapshot), stored);
}

// Poisoning is for good, so it happens in a child process of its own.
TEST(MetadataLockDeathTest, APoisonedLockRefusesMetadataChangesButNotTheListing) {
  // In this style the child runs the test program anew up to this statement and does not continue
  // from a bare fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit status, because the parent does not see its variables.
  // Status 0 needs all three refusals and a listing that still has its one project. std::_Exit
  // ends the child without running destructors or exit handlers.
  EXPECT_EXIT(
      {
        ProjectSandbox sandbox(ProjectSandbox::Mode::offline);
        const std::string id = platform::new_uuid_v4();
        sandbox.put_project(summary(id, "Sans.glyphs", 1));
        try {
          // The guard is released while the exception unwinds the block. That is what poisons the
          // lock; an ordinary release would leave it usable.
          auto guard = lock_project_metadata();
          throw std::runtime_error("a holder fails");
        } catch (const std::runtime_error&) {
        }
        bool refused = lock_project_metadata().error() == kMetadataLockUnavailable &&
                       save_local_project_state(sandbox.app, id, "{}", std::nullopt) ==
                           std::optional<std::string>(kMetadataLockUnavailable) &&
                       dismiss_project_warning(sandbox.app, id, 3) ==
                           std::optional<std::string>(kMetadataLockUnavailable);
        bool listed = list_local_projects(sandbox.app)->size() == 1;
        std::_Exit(refused && listed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tl::projects

namespace tl::projects {
namespace {

TEST(TidyProjectFoldersTest, StaleTemporaryFilesOfOurNamingGo) {
  ProjectSandbox sandbox;
  const std::string id = platform::new_uuid_v4();
  // The font text is given explicitly so that the end of the test can show the tidying left the
  // real source file as it was.
  sandbox.put_project(summary(id, "A.glyphs", 1), std::string("{  }"));
  const fs::path folder = sandbox.project(id);
  fs::create_directories(folder / "Previews");
  const std::string uuid = platform::new_uuid_v4();
  // To be removed, a file must be named as a dot, a name, a dot, a UUID and .tmp, and must also be
  // old. The three old files that stay each break one part of that pattern; the last row has the
  // right name but is new. The removed ones lie in the project folder, in its Previews folder and
  // directly in the projects folder.
  struct Case {
    fs::path file;
    bool old;
    bool removed;
  } cases[] = {
      {folder / (".source.font." + uuid + ".tmp"), true, true},
      {folder / (".project.json." + uuid + ".tmp"), true, true},
      {folder / "Previews" / (".x-project-metrics-v3.ttf." + uuid + ".tmp"), true, true},
      {sandbox.projects() / (".tessolume." + uuid + ".tmp"), true, true},
      {folder / (".source.font." + uuid + ".tmp.keep"), true, false},
      {folder / ("source.font." + uuid + ".tmp"), true, false},
      {folder / (".source.font.not-a-uuid.tmp"), true, false},
      {folder / (".state.json." + platform::new_uuid_v4() + ".tmp"), false, false},  // being written
  };
  for (const auto& c : cases) {
    write_file(c.file, std::string(1000, 'x'));
    // Set after the writing, since writing would renew the time. One hour back is old enough to be
    // removed, while the file left at the present time is not.
    if (c.old) fs::last_write_time(c.file, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  // The answer counts removed files, and four rows have `removed` set.
  EXPECT_EQ(tidy_project_folders(sandbox.app), 4u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.file), !c.removed) << c.file;
  EXPECT_EQ(read_file(folder / kSourceFile), "{  }");
  EXPECT_EQ(sandbox.read_project(id), summary(id, "A.glyphs", 1)) << "a project whose font matches stays";
}

}  // namespace
}  // namespace tl::projects
