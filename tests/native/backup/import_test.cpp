#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "backup/archive.h"
#include "backup/import_rules.h"
#include "backup/register.h"
#include "backup_support.h"
#include "engine/bytes.h"
#include "platform/dialogs.h"
#include "platform/random.h"
#include "shell/files.h"

namespace tl::backup {
namespace {

using namespace testing;
using projects::LocalProjectSummary;
using projects::testing::ProjectSandbox;
using projects::testing::read_file;
using projects::testing::summary;
using projects::testing::write_file;

constexpr const char* kRegistry = "desktop-app/project-registry.php";
// A name the entry check accepts below Previews/; notes.txt in the same folder is refused.
constexpr const char* kPreview =
    "0aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-project-metrics-v3.ttf";

std::string upper(std::string text) {
  // The cast to unsigned char matters because std::toupper is undefined for negative char values.
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Every file below a folder with its bytes, for "nothing changed" checks.
std::map<std::string, std::string> tree(const fs::path& folder) {
  // The map sorts by relative path, so two snapshots compare equal whatever order the directory is
  // read in. Folders get a marker value, so an added or lost empty folder also shows up.
  std::map<std::string, std::string> files;
  std::error_code ec;
  // An error ends the walk instead of throwing, so a folder that doesn't exist gives an empty map.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    files[fs::relative(it->path(), folder).string()] =
        it->is_regular_file() ? read_file(it->path()) : std::string("<folder>");
  return files;
}

// Holds the sandbox, the scripted dialog and the archive path that the export, the Python writer
// and the import share. Because the path is the same throughout, an import reads whatever was
// written there last.
class ImportTest : public ::testing::Test {
 public:
  // What an import answered: text is the error when ok is false and the success message otherwise,
  // and count is 0 on failure.
  struct Result {
    bool ok;
    std::string text;
    std::uint64_t count;
  };

 protected:
  ProjectSandbox box;
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs =
      std::make_shared<platform::ScriptedFileDialogs>();
  fs::path backup = box.root / "Tessolume-projects.tlbackup";
  std::string font = read_file(projects::testing::glyphs_fixture("GlyphsUnitTestSans.glyphs"));

  // The fixture keeps its own pointer to the dialogs it registers, so a test can still queue
  // answers after the app holds them.
  void SetUp() override { box.app.provide<platform::FileDialogs>(dialogs); }

  // The registry refuses, so the reconciliation after an import changes no
  // local record (its own test checks it runs).
  void refuse_registry() {
    // The refusal is scripted 50 times, which leaves room for tests that import repeatedly; the
    // decision table does so eleven times, and the archive refusals seventeen.
    box.service.script({{"path", kRegistry}, {"status", 500}, {"body", "down"}, {"times", 50}});
  }

  // Writes the project with the fixture font and, if given, a state.json on top, then returns the
  // summary so a test can create and keep it in one statement.
  LocalProjectSummary put(LocalProjectSummary p, const std::optional<std::string>& state = std::nullopt) {
    box.put_project(p, font);
    if (state) write_file(box.project(p.id) / "state.json", *state);
    return p;
  }

  // The dialog answer has to be queued before the call. A failed ASSERT in a helper leaves just
  // the helper, so the calling test is marked failed but still runs on.
  void export_all() {
    dialogs->answer(backup);
    auto result = export_project_backup(box.app, box.main);
    ASSERT_TRUE(result) << result.error();
  }

  // Queues one dialog answer per import. The check for leftovers comes before the result is looked
  // at, so it covers refused imports as well as successful ones.
  Result import_now() {
    dialogs->answer(backup);
    auto result = import_project_backup(box.app, box.main);
    expect_no_leftovers();
    if (!result) return {false, result.error(), 0};
    return {true, result->message, result->project_count};
  }
  // Looks for two kinds of residue: names containing "tessolume-import-" in the temporary folder
  // and next to the projects folder, and names starting with ".backup-" among the projects.
  void expect_no_leftovers() {
    // One error code serves all the loops. Constructing an iterator resets it on success, so a
    // folder that can't be opened ends its own loop without skipping the next.
    std::error_code ec;
    for (const auto& dir : {fs::path(box.app.paths.temp_dir), box.projects().parent_path()})
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        EXPECT_EQ(name.find("tessolume-import-"), std::string::npos) << name;
      }
    for (fs::directory_iterator it(box.projects(), ec), end; !ec && it != end; it.increment(ec))
      EXPECT_NE(it->path().filename().string().rfind(".backup-", 0), 0u) << it->path();
  }

  // A backup from the Python writer with the stand-in's secret and owner.
  void python_backup(const Json& entries, int header_version = 2) {
    // Key and owner are fetched on each call for the sandbox's account, so an archive is refused
    // for what its entries hold and not for a mismatched account.
    Json record = box.service.control("GET", "backup-key?email=" + box.email);
    Json spec = {{"secret", record["key"]}, {"owner", record["owner"]}, {"output", backup.string()},
                 {"headerVersion", header_version}, {"entries", entries}};
    auto run = run_command_line("/usr/bin/python3 " + quoted(backup_scripts() / "make_backup.py"),
                                spec.dump());
    ASSERT_EQ(run.status, 0) << run.out;
  }
  // Builds a manifest that is valid for this account unless told otherwise: an empty owner means
  // the real one from the service. Passing another owner or version 1 yields the manifests that
  // the refusal table expects to fail.
  Json manifest_entry(const std::vector<LocalProjectSummary>& list, const std::string& owner = "",
                      int version = 2) {
    BackupManifest m;
    m.format_version = static_cast<std::uint8_t>(version);
    m.bundle_id = platform::new_uuid_v4();
    m.owner = owner.empty() ? box.service.control("GET", "backup-key?email=" + box.email)["owner"]
                                  .get<std::string>()
                            : owner;
    m.email = box.email;
    m.projects = list;
    return {{"name", "manifest.json"}, {"text", backup_manifest_json(m).dump()}};
  }
  // The two files a project needs. folder_id puts them under a folder other than the id written
  // inside project.json, which is how the identifier test builds a mismatch. The font text is 10
  // bytes long, and the 2 GiB calculation further down counts on that.
  Json project_entries(const LocalProjectSummary& p, const std::string& folder_id = "") {
    const std::string id = folder_id.empty() ? p.id : folder_id;
    return Json::array({{{"name", id + "/project.json"}, {"text", projects::compact_project_text(p)}},
                        {{"name", id + "/source.font"}, {"text", "font bytes"}}});
  }
};

// Each row exports project B, turns the local copy into L, imports, and checks that B was either
// installed or left no trace. Rows use a new id and remove their folder at the end.
TEST_F(ImportTest, DecisionTable) {
  refuse_registry();
  // What stands in the project folder at import time: nothing, an unreadable project.json, or the
  // row's own L.
  enum class Local { removed, corrupt, written };
  struct Row {
    const char* label;
    std::function<void(LocalProjectSummary&)> backup;  // B before export
    std::function<void(LocalProjectSummary&)> local;   // L written after export
    Local kind;
    bool installed;
  };
  // Returns a function that sets the four fields the decision depends on. It captures by value
  // because the parameters are gone by the time a row calls it.
  auto set = [](std::uint64_t rev, std::uint64_t updated, bool unpublished = false, bool conflict = false) {
    return [=](LocalProjectSummary& p) {
      p.revision = rev;
      p.updated_at = updated;
      p.has_unpublished_changes = unpublished;
      p.sync_conflict = conflict;
    };
  };
  // In these rows a higher revision installs and a lower one is kept, whatever the times say: 4
  // against 3 wins although updatedAt is 5 against 50. At equal revisions a newer time counts when
  // both are 0 or the local copy is in conflict, and unpublished local changes block it. So 3
  // against 3 with times 20 and 10 is kept without a conflict and installed with one.
  const std::vector<Row> rows = {
      {"no local project", set(1, 10), nullptr, Local::removed, true},
      {"both 0, newer backup", set(0, 20), set(0, 10), Local::written, true},
      {"both 0, same updatedAt", set(0, 10), set(0, 10), Local::written, false},
      {"both 0, local unpublished", set(0, 99), set(0, 10, true), Local::written, false},
      {"backup revision higher", set(4, 5), set(3, 50), Local::written, true},
      {"backup revision lower", set(2, 99), set(3, 10), Local::written, false},
      {"same revision, newer, no conflict", set(3, 20), set(3, 10), Local::written, false},
      {"same revision, newer, conflict", set(3, 20), set(3, 10, false, true), Local::written, true},
      {"same revision, conflict, unpublished", set(3, 20), set(3, 10, true, true), Local::written, false},
      {"same revision, conflict, older", set(3, 5), set(3, 10, false, true), Local::written, false},
      {"local project.json invalid", set(1, 10), nullptr, Local::corrupt, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    auto b = summary(platform::new_uuid_v4(), "Sans.glyphs", 0);
    row.backup(b);
    // These fields get distinctive values so the comparison with installed_copy shows what an
    // import carries over and what it resets; warning_dismissed must come back false.
    b.warning_dismissed = true;
    b.warning_dismissed_revision = 7;
    b.registry_sync_error = "earlier error";
    b.local_change_generation = 5;
    put(b, R"({"v":1})");
    export_all();
    // L starts as a copy of B, so the two summaries differ in nothing but the fields the row sets.
    LocalProjectSummary l = b;
    if (row.kind == Local::removed) {
      fs::remove_all(box.project(b.id));
    } else if (row.kind == Local::corrupt) {
      // A project.json that doesn't parse counts as no local project, so the backup is installed
      // over it.
      write_file(box.project(b.id) / "project.json", "{not json");
    } else {
      // Rows of the other two kinds hold a null function here, so this call must stay inside the
      // branch for written copies.
      row.local(l);
      put(l, R"({"v":2})");
    }
    // Taken after the local copy is in place and before the import; a kept project must match it
    // byte for byte, including the state.json with "v":2.
    const auto before = tree(box.project(b.id));
    auto result = import_now();
    // Keeping the local project is a success too, reported with a count of 0.
    ASSERT_TRUE(result.ok) << result.text;
    EXPECT_EQ(result.text, row.installed ? "1 projects imported securely."
                                         : "0 newer projects imported; 1 equal or newer local projects kept.");
    EXPECT_EQ(result.count, row.installed ? 1u : 0u);
    if (row.installed) {
      auto installed = box.read_project(b.id);
      EXPECT_EQ(installed, installed_copy(b));
      EXPECT_FALSE(installed.warning_dismissed);
      EXPECT_EQ(installed.revision, b.revision);
      EXPECT_EQ(read_file(box.project(b.id) / "source.font"), font);
      // The exported {"v":1} comes back indented by two spaces, so state.json is compared in its
      // rewritten form and not with the text that was put in.
      EXPECT_EQ(read_file(box.project(b.id) / "state.json"), "{\n  \"v\": 1\n}");
    } else {
      EXPECT_EQ(tree(box.project(b.id)), before);
    }
    // Without this the next row's export would hold two projects, and the counts in its message
    // would be off.
    fs::remove_all(box.project(b.id));
  }
}

// Imports one archive three times against different local states to check how installed and kept
// projects are counted together.
TEST_F(ImportTest, TwoProjectsOneKeptAndOneNew) {
  refuse_registry();
  auto first = summary(platform::new_uuid_v4(), "A.glyphs", 20);
  first.revision = 2;
  auto second = summary(platform::new_uuid_v4(), "B.glyphs", 30);
  put(first);
  put(second);
  export_all();
  auto result = import_now();
  ASSERT_TRUE(result.ok) << result.text;
  // Nothing changed since the export, so both projects are equal to their backups and stay.
  EXPECT_EQ(result.text, "0 newer projects imported; 2 equal or newer local projects kept.");

  // Neither present: both imported.
  fs::remove_all(box.project(first.id));
  fs::remove_all(box.project(second.id));
  result = import_now();
  EXPECT_EQ(result.text, "2 projects imported securely.");
  EXPECT_EQ(result.count, 2u);

  // The first with the same revision and an older updatedAt locally, the
  // second missing.
  auto older = first;
  // The archive has time 20 against 10 here, both at revision 2 and without a conflict. A newer
  // time alone doesn't replace the local copy, so it must read back unchanged.
  older.updated_at = 10;
  put(older);
  fs::remove_all(box.project(second.id));
  result = import_now();
  EXPECT_EQ(result.text, "1 newer projects imported; 1 equal or newer local projects kept.");
  EXPECT_EQ(result.count, 1u);
  EXPECT_EQ(box.read_project(first.id), older);
  EXPECT_TRUE(fs::exists(box.project(second.id) / "source.font"));
}

// Revision 4 in the backup beats 3 locally, so the project is replaced although it has unpublished
// changes; that work must then survive under Recovery.
TEST_F(ImportTest, UnpublishedLocalWorkIsKeptInARecoveryCopyThatOutlivesTheNextImport) {
  refuse_registry();
  auto b = summary(platform::new_uuid_v4(), "Sans.glyphs", 10);
  b.revision = 4;
  put(b, R"({"from":"backup"})");
  fs::create_directories(box.project(b.id) / "Previews");
  // Both sides use the same preview name with different text, so the content tells whose file
  // ended up in the installed folder.
  write_file(box.project(b.id) / "Previews" / kPreview, "backup preview");
  export_all();
  auto l = b;
  l.revision = 3;
  l.has_unpublished_changes = true;
  box.put_project(l, "local font");
  write_file(box.project(b.id) / "state.json", "local state");
  fs::create_directories(box.project(b.id) / "Previews");
  write_file(box.project(b.id) / "Previews" / kPreview, "local preview");
  // Read before the import replaces the file, so the recovery copy can be compared byte for byte.
  const std::string local_json = read_file(box.project(b.id) / "project.json");

  auto result = import_now();
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.text,
            "1 projects imported securely. 1 conflicted local project copy preserved in its Recovery folder.");
  std::vector<fs::path> copies;
  for (const auto& e : fs::directory_iterator(box.project(b.id) / "Recovery")) copies.push_back(e.path());
  ASSERT_EQ(copies.size(), 1u);
  const std::string name = copies[0].filename().string();
  ASSERT_EQ(name.rfind("pre-import-", 0), 0u);
  // "pre-import-" is 11 characters long, so the rest of the name is the time in Unix seconds.
  const std::string seconds = name.substr(11);
  EXPECT_TRUE(!seconds.empty() && std::all_of(seconds.begin(), seconds.end(), ::isdigit));
  EXPECT_LE(std::stoull(seconds), shell::unix_now());
  // Together with the line above this accepts a time from 60 seconds ago up to now. Adding 60 on
  // the left avoids a subtraction on unsigned values.
  EXPECT_GE(std::stoull(seconds) + 60, shell::unix_now());
  EXPECT_EQ(read_file(copies[0] / "project.json"), local_json);
  EXPECT_EQ(read_file(copies[0] / "source.font"), "local font");
  EXPECT_EQ(read_file(copies[0] / "state.json"), "local state");
  // The installed folder holds the backup's files and previews.
  EXPECT_EQ(read_file(box.project(b.id) / "source.font"), font);
  EXPECT_EQ(read_file(box.project(b.id) / "Previews" / kPreview), "backup preview");

  // A second import of a newer copy keeps the earlier recovery copy.
  auto newer = box.read_project(b.id);
  // The installed copy came from the backup, which had no unpublished changes, so this second
  // round needs no new recovery copy and the message leaves that sentence out.
  newer.revision = 5;
  write_file(box.project(b.id) / "project.json", *projects::pretty_project_text(newer));
  export_all();
  auto local_again = newer;
  local_again.revision = 4;
  // The local revision goes back to 4 after 5 was exported, which makes the archive the newer side
  // again.
  write_file(box.project(b.id) / "project.json", *projects::pretty_project_text(local_again));
  const auto recovery_before = tree(box.project(b.id) / "Recovery");
  ASSERT_EQ(recovery_before.size(), 4u);  // the folder and its three files
  result = import_now();
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(result.text, "1 projects imported securely.");
  EXPECT_EQ(box.read_project(b.id).revision, 5u);
  EXPECT_EQ(tree(box.project(b.id) / "Recovery"), recovery_before);
}

// Each row is an archive with one thing wrong and must give its exact sentence while the projects
// folder stays byte for byte the same. Project p doesn't exist locally, so a partial install would
// show up as a new folder.
TEST_F(ImportTest, ArchiveRefusalsChangeNoLocalProject) {
  refuse_registry();
  auto local = put(summary(platform::new_uuid_v4(), "Local.glyphs", 10));
  auto p = summary(platform::new_uuid_v4(), "P.glyphs", 10);
  // The JSON around the filler takes 8 characters, 6 before it and 2 after, so the whole text is
  // exactly kMaxJsonEntry bytes.
  const std::string big_state = "{\"s\":\"" + std::string(kMaxJsonEntry - 8, 'x') + "\"}";
  ASSERT_EQ(big_state.size(), kMaxJsonEntry);
  // Puts a manifest and p's two valid files in front of the extra entries, so the extra entry or
  // the replaced manifest is what causes the refusal. Passing {} as extra adds nothing.
  auto with = [&](Json extra, std::optional<Json> manifest = std::nullopt) {
    Json entries = Json::array({manifest ? *manifest : manifest_entry({p})});
    for (auto& e : project_entries(p)) entries.push_back(e);
    for (auto& e : extra) entries.push_back(e);
    return entries;
  };
  // 2 GiB and one byte in declared sizes: 18 previews at the limit and one more.
  Json over = Json::array();
  // The declared sizes of p's own files: project.json plus the 10 bytes of "font bytes". The
  // manifest is left out of this sum.
  const std::uint64_t project_bytes = projects::compact_project_text(p).size() + 10;
  // Eighteen previews declare kMaxFontEntry and the nineteenth declares what is missing, so
  // together with project_bytes the total is kMaxProjectEntries + 1. No preview breaks its own
  // limit, which leaves the total as the reason for refusal. The version number keeps the names
  // distinct, and each entry really holds one byte.
  for (int i = 0; i < 19; ++i) {
    std::string name = p.id + "/Previews/" + std::string(63, 'a') + static_cast<char>('a' + i % 6) +
                       "-project-metrics-v" + std::to_string(i) + ".ttf";
    over.push_back({{"name", name}, {"text", "p"},
                    {"declaredSize", i < 18 ? kMaxFontEntry : kMaxProjectEntries + 1 - 18 * kMaxFontEntry - project_bytes}});
  }
  struct Row {
    const char* label;
    Json entries;
    const char* sentence;
  };
  // Name and size limits are judged by what the archive declares: a state.json of 2 real bytes is
  // too large once it declares one byte above the limit. Where the declared size is allowed but
  // untrue, in either direction, the error comes from writing the file instead. The last rows
  // concern the manifest and a project it lists without a font.
  const std::vector<Row> rows = {
      {"absolute name", with({{{"name", "/x"}, {"text", "x"}}}), kUnsafePath},
      {"leading ..", with({{{"name", "../x"}, {"text", "x"}}}), kUnsafePath},
      {"climbing", with({{{"name", "a/../../x"}, {"text", "x"}}}), kUnsafePath},
      // libzip reads a NUL in a stored name as a blank, which no accepted
      // shape holds (the name check itself refuses a NUL: ImportRules).
      {"NUL", with({{{"name", std::string("a\0b/x", 5)}, {"text", "x"}}}), kUnexpectedProjectFile},
      {"top-level file", with({{{"name", "notes.txt"}, {"text", "x"}}}), kUnexpectedFile},
      {"other project file", with({{{"name", p.id + "/notes.txt"}, {"text", "x"}}}), kUnexpectedProjectFile},
      {"not a UUID", with({{{"name", "project/state.json"}, {"text", "{}"}}}), kUnexpectedProjectFile},
      {"state.json declared above 50 MiB",
       with({{{"name", p.id + "/state.json"}, {"text", "{}"}, {"declaredSize", kMaxJsonEntry + 1}}}),
       kEntryTooLarge},
      {"2 GiB and a byte", with(over), kExpandsTooFar},
      {"10 declared bytes inflating to 20 MiB",
       with({{{"name", p.id + "/Previews/" + kPreview}, {"zeros", 20 * 1048576}, {"declaredSize", 10}}}),
       "An imported project file could not be written."},
      {"content shorter than declared",
       with({{{"name", p.id + "/state.json"}, {"text", "{}"}, {"declaredSize", 100}}}),
       "An imported project file could not be written."},
      {"manifest missing", project_entries(p), "The backup manifest is missing."},
      {"manifest invalid", with({}, Json{{"name", "manifest.json"}, {"text", "{\"formatVersion\":2}"}}),
       "The backup manifest is invalid."},
      {"another owner", with({}, manifest_entry({p}, "acct_someone_else")),
       "This backup belongs to a different Tessolume account."},
      {"manifest version 1 in a version 2 container", with({}, manifest_entry({p}, "", 1)),
       "The backup manifest version is not supported."},
      {"manifest project without its font",
       Json::array({manifest_entry({p}), {{"name", p.id + "/project.json"}, {"text", projects::compact_project_text(p)}}}),
       "The backup contains an incomplete project."},
  };
  // Taken once before the loop, so a change left by one row also fails the rows after it.
  const auto before = tree(box.projects());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    python_backup(row.entries);
    auto result = import_now();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, row.sentence);
    EXPECT_EQ(tree(box.projects()), before);
  }
  // A state.json of exactly 50 MiB passes.
  python_backup(with({{{"name", p.id + "/state.json"}, {"text", big_state}}}));
  auto result = import_now();
  EXPECT_EQ(result.text, "1 projects imported securely.");
  // Indenting adds 5 bytes to a one-member object: two line breaks, two spaces of indent and one
  // space after the colon.
  EXPECT_EQ(fs::file_size(box.project(p.id) / "state.json"), kMaxJsonEntry + 5);  // pretty form
  EXPECT_EQ(box.read_project(local.id), local);
}

// An import isn't all or nothing. The manifest lists a before b, and b lacks its font, so the
// answer is an error while a stays installed and b gets no folder.
TEST_F(ImportTest, ProjectsBeforeAnIncompleteOneStayInstalled) {
  refuse_registry();
  auto a = summary(platform::new_uuid_v4(), "A.glyphs", 10);
  auto b = summary(platform::new_uuid_v4(), "B.glyphs", 10);
  Json entries = Json::array({manifest_entry({a, b})});
  for (auto& e : project_entries(a)) entries.push_back(e);
  entries.push_back({{"name", b.id + "/project.json"}, {"text", projects::compact_project_text(b)}});
  python_backup(entries);
  auto result = import_now();
  EXPECT_EQ(result.text, "The backup contains an incomplete project.");
  EXPECT_EQ(read_file(box.project(a.id) / "source.font"), "font bytes");
  EXPECT_FALSE(fs::exists(box.project(b.id)));
}

TEST_F(ImportTest, IdentifiersAreNormalisedAndMustMatchTheManifest) {
  refuse_registry();
  // B's id differs from its manifest id.
  auto p = summary(platform::new_uuid_v4(), "P.glyphs", 10);
  auto other = p;
  other.id = platform::new_uuid_v4();
  Json entries = Json::array({manifest_entry({p})});
  // The files lie under p's folder, but the project.json inside names another id, so the metadata
  // contradicts the manifest and nothing is installed.
  for (auto& e : project_entries(other, p.id)) entries.push_back(e);
  python_backup(entries);
  EXPECT_EQ(import_now().text, "Imported project metadata is invalid.");
  EXPECT_FALSE(fs::exists(box.project(p.id)));

  // An upper-case id over a lower-case local project: one folder, replaced.
  auto local = put(summary(platform::new_uuid_v4(), "Local.glyphs", 10));
  auto shouted = local;
  shouted.id = upper(local.id);
  // The higher revision makes the archive the newer copy, so the import replaces the local project
  // instead of keeping it.
  shouted.revision = 3;
  entries = Json::array({manifest_entry({shouted})});
  for (auto& e : project_entries(shouted)) entries.push_back(e);
  python_backup(entries);
  auto result = import_now();
  EXPECT_EQ(result.text, "1 projects imported securely.");
  auto listed = projects::list_local_projects(box.app);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, local.id);
  EXPECT_EQ((*listed)[0].revision, 3u);
  EXPECT_EQ(read_file(box.project(local.id) / "source.font"), "font bytes");
  // Counts the folders on disk as well as the listed projects, because an upper-case twin would be
  // a second folder on a case-sensitive file system.
  std::size_t folders = 0;
  for (const auto& e : fs::directory_iterator(box.projects())) folders += e.is_directory();
  EXPECT_EQ(folders, 1u);
}

// /dev/shm is a file system of its own on Linux, and a plain rename from it to a folder elsewhere
// fails. The install must cope with that when the sandbox lies on another file system.
TEST_F(ImportTest, TemporaryFolderOnAnotherFileSystemStillInstalls) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  refuse_registry();
  auto p = put(summary(platform::new_uuid_v4(), "P.glyphs", 10));
  export_all();
  fs::remove_all(box.project(p.id));
  const fs::path shm = fs::path("/dev/shm") / ("tessolume-test-" + platform::new_uuid_v4());
  // Changed after the export, so just the import works in this folder. The leftover check reads
  // the same setting and therefore looks here too.
  box.app.paths.temp_dir = shm.string();
  auto result = import_now();
  EXPECT_EQ(result.text, "1 projects imported securely.");
  EXPECT_EQ(read_file(box.project(p.id) / "source.font"), font);
  fs::remove_all(shm);
}

TEST_F(ImportTest, DialogSessionAndReconciliation) {
  // Dismissed: "cancelled" and no request.
  auto result = import_project_backup(box.app, box.main);
  EXPECT_EQ(result.error(), "cancelled");
  EXPECT_TRUE(box.service.requests("desktop-app/session.php").empty());
  EXPECT_TRUE(box.service.requests("desktop-app/backup-key.php").empty());

  auto p = put(summary(platform::new_uuid_v4(), "P.glyphs", 10));
  export_all();
  fs::remove_all(box.project(p.id));

  // A reconciliation failure leaves the answer as it is.
  box.service.control("DELETE", "requests");
  refuse_registry();
  auto answer = import_now();
  EXPECT_EQ(answer.text, "1 projects imported securely.");
  EXPECT_FALSE(box.service.requests(kRegistry).empty());

  // After a success the registry hears of the project.
  box.service.control("DELETE", "script");
  box.service.control("DELETE", "requests");
  fs::remove_all(box.project(p.id));
  answer = import_now();
  EXPECT_EQ(answer.text, "1 projects imported securely.");
  EXPECT_FALSE(box.service.requests(kRegistry).empty());

  // A session the service no longer confirms.
  box.service.control("POST", "sessions/expire", {{"email", box.email}});
  box.service.control("DELETE", "requests");
  answer = import_now();
  EXPECT_EQ(answer.text, "Sign in again before importing a project backup.");
  EXPECT_TRUE(box.service.requests("desktop-app/backup-key.php").empty());
}

// Feeds names and declared sizes straight to check_archive_entries, which allows totals near 2 GiB
// without writing such an archive.
TEST(ImportRules, EntryChecksOverDeclaredSizes) {
  const std::string id = platform::new_uuid_v4();
  // Returns just the failure sentence; nullopt means the list was accepted.
  auto check = [](std::vector<ArchiveRow> rows) { return check_archive_entries(rows).failure; };
  EXPECT_EQ(check({{"manifest.json", 99}, {"folder/", 0}, {id + "/project.json", 1}}), std::nullopt);
  // Exactly 2 GiB in all passes; the sum saturates instead of wrapping.
  std::vector<ArchiveRow> rows;
  // The repeated name does no harm here, as these rows serve to add up sizes. Eighteen at the font
  // limit plus the preview's remainder make exactly kMaxProjectEntries, and one byte more is
  // refused.
  for (int i = 0; i < 18; ++i) rows.push_back({id + "/source.font", kMaxFontEntry});
  rows.push_back({id + "/Previews/" + kPreview, kMaxProjectEntries - 18 * kMaxFontEntry});
  EXPECT_EQ(check(rows), std::nullopt);
  rows.push_back({id + "/project.json", 1});
  EXPECT_EQ(check(rows), std::optional<std::string>(kExpandsTooFar));
  EXPECT_EQ(check({{id + "/state.json", kMaxJsonEntry}}), std::nullopt);
  EXPECT_EQ(check({{id + "/state.json", kMaxJsonEntry + 1}}), std::optional<std::string>(kEntryTooLarge));
  EXPECT_EQ(check({{id + "/source.font", kMaxFontEntry + 1}}), std::optional<std::string>(kEntryTooLarge));
  // Names: "." and empty parts, a leading ".", climbing.
  EXPECT_EQ(check({{id + "//./project.json", 1}}), std::nullopt);
  // A "." inside the path is dropped, but a leading one counts as a first part, and that isn't a
  // project id.
  EXPECT_EQ(check({{"./" + id + "/project.json", 1}}), std::optional<std::string>(kUnexpectedProjectFile));
  // This path goes down one level and back up without leaving the archive root, so it is
  // unexpected and not unsafe. In the next case the second ".." goes above the root.
  EXPECT_EQ(check({{"a/../" + id + "/x", 1}}), std::optional<std::string>(kUnexpectedFile));
  EXPECT_EQ(check({{"a/../../x", 1}}), std::optional<std::string>(kUnsafePath));
  // The explicit length of 4 keeps the NUL in the string; built from the literal alone it would
  // end after "a".
  EXPECT_EQ(check({{std::string("a\0/x", 4), 1}}), std::optional<std::string>(kUnsafePath));
  EXPECT_EQ(check({{"/" + id + "/source.font", 1}}), std::optional<std::string>(kUnsafePath));
  EXPECT_EQ(check({{id + "/Previews/" + kPreview, 1}}), std::nullopt);
  EXPECT_EQ(check({{id + "/Previews/notes.txt", 1}}), std::optional<std::string>(kUnexpectedProjectFile));
  // Identifier forms.
  auto places = check_archive_entries({{"{" + upper(id) + "}/source.font", 1}});
  ASSERT_FALSE(places.failure);
  // Braces and upper case are both undone, so an entry's folder part comes out in the same form as
  // the local id.
  EXPECT_EQ(places.places[0].parts[0], id);
  std::string plain = id;
  plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
  EXPECT_EQ(normalized_project_id(plain), std::optional<std::string>(id));
  EXPECT_EQ(normalized_project_id("urn:uuid:" + id), std::optional<std::string>(id));
  // One extra digit makes the text too long for an identifier, and it is refused, not shortened.
  EXPECT_EQ(normalized_project_id(id + "0"), std::nullopt);
}

// The arguments are installed, kept and preserved counts. With nothing kept the short sentence is
// used, and a preserved count above 0 adds the recovery sentence. The wording doesn't change with
// the number, so "1 projects" is the expected text.
TEST(ImportRules, Messages) {
  EXPECT_EQ(import_message(2, 0, 0), "2 projects imported securely.");
  EXPECT_EQ(import_message(1, 1, 0), "1 newer projects imported; 1 equal or newer local projects kept.");
  EXPECT_EQ(import_message(3, 2, 2),
            "3 newer projects imported; 2 equal or newer local projects kept. 2 conflicted local "
            "project copy preserved in its Recovery folder.");
}

}  // namespace
}  // namespace tl::backup
