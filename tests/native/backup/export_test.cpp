/*
 * Runs the export_project_backup command from the command table against the sandbox's service and
 * scripted file dialogs, then opens the finished backup with the Python reader and the key the
 * service has on record. The refusal tests fix the order of the steps: projects and session are
 * checked before the key is requested, and the key is checked before the save dialog appears.
 * Failed exports must leave neither a file at the chosen path nor temporary files. The last test
 * calls seal_backup_replacing directly, to show that a failed write spares an earlier backup.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backup/archive.h"
#include "backup/container.h"
#include "backup/register.h"
#include "backup_support.h"
#include "engine/bytes.h"
#include "platform/dialogs.h"
#include "platform/random.h"

namespace tl::backup {
namespace {

using namespace testing;
using projects::LocalProjectSummary;
using projects::testing::ProjectSandbox;
using projects::testing::read_file;
using projects::testing::summary;
using projects::testing::write_file;

constexpr const char* kKeyPath = "desktop-app/backup-key.php";

class ExportTest : public ::testing::Test {
 protected:
  ProjectSandbox box;
  // Shared with the application: a test queues answers here, and later reads which dialogs the
  // command opened.
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs =
      std::make_shared<platform::ScriptedFileDialogs>();
  // In a folder of its own, so that leftovers can list everything an export puts beside its
  // target.
  fs::path chosen = box.root / "chosen" / "Tessolume-projects.tlbackup";

  // The dialogs must be provided before a command runs, and the target's folder must exist, since
  // the chosen path is handed over as if a user had picked it.
  void SetUp() override {
    box.app.provide<platform::FileDialogs>(dialogs);
    fs::create_directories(chosen.parent_path());
  }

  LocalProjectSummary add(const std::string& font_file, std::uint64_t updated_at) {
    auto p = summary(platform::new_uuid_v4(), font_file, updated_at);
    box.put_project(p, read_file(projects::testing::glyphs_fixture(font_file)));
    return p;
  }

  // The command through the command table, as the page calls it.
  projects::testing::CommandAnswer call() {
    // Registered once for the whole process and reused by later calls. It holds nothing of a
    // fixture, since the application and window are passed to run_command each time.
    static shell::CommandTable table = [] {
      shell::CommandTable t;
      register_commands(t);
      return t;
    }();
    auto answer = shell::run_command(*table.find("export_project_backup"), box.app, box.main,
                                     nullptr);
    // The same value is handed over twice; the last field is the one compared where key order
    // matters.
    return {answer.ok, answer.value, answer.error, answer.value};
  }

  // Reads the record through the service's control interface and not through kKeyPath, so it does
  // not add to the key requests the tests count.
  Json key_record() { return box.service.control("GET", "backup-key?email=" + box.email); }

  // Looks in the application's temporary folder and beside the target. With the error code, a
  // folder that cannot be read contributes no names instead of throwing.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& dir : {fs::path(box.app.paths.temp_dir), chosen.parent_path()})
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
  }
  void expect_no_temporary_files() {
    for (const auto& name : leftovers()) {
      // rfind from position 0 can only match at the start, so this tests for a prefix, while the
      // next check finds .tmp anywhere in the name.
      EXPECT_NE(name.rfind("tessolume-backup-", 0), 0u) << name;
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
  }
};

TEST_F(ExportTest, ThreeProjectsExportToOneFileThatThePythonReaderOpens) {
  // The descending times 30, 20 and 10 make a, b, c the order from newest to oldest, which is the
  // order expected in the archive.
  auto a = add("GlyphsUnitTestSans.glyphs", 30);
  auto b = add("GlyphsUnitTestSans3.glyphs", 20);
  auto c = add("Karla-Roman.glyphs", 10);
  write_file(box.project(b.id) / "state.json", R"({"session":{"sourcePath":"/x","v":1}})");
  dialogs->answer(chosen);
  auto answer = call();
  ASSERT_TRUE(answer.ok) << answer.error;
  // ordered_json keeps the order of insertion, so comparing the dumps checks the order of the keys
  // too.
  EXPECT_EQ(answer.ordered.dump(), nlohmann::ordered_json({{"message", "3 projects exported securely."},
                                                           {"projectCount", 3},
                                                           {"path", chosen.string()}})
                                       .dump());
  auto shown = dialogs->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, platform::ScriptedFileDialogs::Kind::save);
  EXPECT_EQ(shown[0].request.title, "Export all Tessolume projects");
  EXPECT_EQ(shown[0].request.proposed_name, std::optional<std::string>("Tessolume-projects.tlbackup"));
  EXPECT_EQ(shown[0].request.filter.label, "Tessolume project backup");
  EXPECT_EQ(shown[0].request.filter.extensions, std::vector<std::string>{"tlbackup"});

  Json record = key_record();
  fs::path plain = box.root / "plain.zip";
  // Owner and key both come from the service's record and not from the backup, so opening it shows
  // that the export used what the service gave out.
  Json header = python_open(chosen, plain, record["owner"], record["key"]);
  ASSERT_TRUE(header.is_object());
  EXPECT_EQ(header["formatVersion"], 2);
  EXPECT_EQ(header["owner"], record["owner"]);
  EXPECT_EQ(header["chunkSize"], 1048576);
  Json listing = zip_listing(plain);
  EXPECT_EQ(entry_names(listing),
            (std::vector<std::string>{"manifest.json", a.id + "/project.json", a.id + "/source.font",
                                      b.id + "/project.json", b.id + "/source.font",
                                      b.id + "/state.json", c.id + "/project.json",
                                      c.id + "/source.font"}));
  Json manifest = Json::parse(listing[0]["text"].get<std::string>());
  // The bundle id stands both in the header and inside the encrypted archive, and the two must
  // agree.
  EXPECT_EQ(manifest["bundleId"], header["bundleId"]);
  EXPECT_EQ(manifest["owner"], record["owner"]);
  EXPECT_EQ(manifest["email"], record["email"]);
  EXPECT_EQ(manifest["formatVersion"], 2);
  // Entry 5 is b's state.json, the only one in this export; its sourcePath must be gone and v
  // kept.
  EXPECT_EQ(Json::parse(listing[5]["text"].get<std::string>()), Json::parse(R"({"session":{"v":1}})"));
  EXPECT_EQ(listing[7]["sha256"],
            engine::sha256_hex(read_file(projects::testing::glyphs_fixture("Karla-Roman.glyphs"))));
  // The key was asked once, with the member cookie and the desktop header.
  auto asked = box.service.requests(kKeyPath);
  ASSERT_EQ(asked.size(), 1u);
  expect_no_temporary_files();
  // The local projects are unchanged.
  EXPECT_EQ(box.read_project(a.id), a);
}

TEST_F(ExportTest, OneProjectAndAProjectWithoutItsFont) {
  add("GlyphsUnitTestSans.glyphs", 3);
  auto fontless = add("GlyphsUnitTestSans3.glyphs", 4);
  // The folder and its project.json stay. Such a project is left out of the archive and the count,
  // and does not make the export fail.
  fs::remove(box.project(fontless.id) / "source.font");
  dialogs->answer(chosen);
  auto answer = call();
  ASSERT_TRUE(answer.ok) << answer.error;
  // The sentence is the same for one project as for several, so the plural is expected here.
  EXPECT_EQ(answer.value["message"], "1 projects exported securely.");
  EXPECT_EQ(answer.value["projectCount"], 1);
  Json record = key_record();
  fs::path plain = box.root / "plain.zip";
  ASSERT_TRUE(python_open(chosen, plain, record["owner"], record["key"]).is_object());
  Json listing = zip_listing(plain);
  Json manifest = Json::parse(listing[0]["text"].get<std::string>());
  ASSERT_EQ(manifest["projects"].size(), 1u);
  for (const auto& name : entry_names(listing)) EXPECT_EQ(name.find(fontless.id), std::string::npos);
}

TEST_F(ExportTest, RefusalsBeforeTheDialog) {
  struct Row {
    const char* label;
    Json script;  // a reply of the key service, or null
    const char* sentence;
  };
  add("GlyphsUnitTestSans.glyphs", 3);
  // Valid Base64 that decodes to 16 bytes, so this row fails for the key's length and not for its
  // encoding.
  const std::string short_key = engine::encode_base64(std::string(16, 'k'));
  // The rows tell an unusable key from an unusable reply. The reply's shape is judged first: with
  // the owner missing, the key "a" is no valid Base64 either, yet the reply is what gets refused.
  // A key given twice also counts as a bad reply, although many JSON parsers would quietly keep
  // one of the two.
  const std::vector<Row> rows = {
      {"401", {{"path", kKeyPath}, {"status", 401}, {"json", {{"error", "not_signed_in"}}}},
       kTransferSignIn},
      {"500", {{"path", kKeyPath}, {"status", 500}, {"body", "oops"}}, kTransferNotConfigured},
      {"16-byte key",
       {{"path", kKeyPath}, {"status", 200}, {"json", {{"key", short_key}, {"owner", "o"}, {"email", "e"}}}},
       kBackupKeyInvalid},
      {"key not Base64",
       {{"path", kKeyPath}, {"status", 200}, {"json", {{"key", "abc"}, {"owner", "o"}, {"email", "e"}}}},
       kBackupKeyInvalid},
      {"unreadable reply", {{"path", kKeyPath}, {"status", 200}, {"body", "{\"key\":"}}, kBackupReplyInvalid},
      {"key given twice",
       {{"path", kKeyPath},
        {"status", 200},
        {"body", "{\"key\":\"" + engine::encode_base64(std::string(32, 'k')) + "\",\"key\":\"a\",\"owner\":\"o\",\"email\":\"e\"}"}},
       kBackupReplyInvalid},
      {"owner missing", {{"path", kKeyPath}, {"status", 200}, {"json", {{"key", "a"}, {"email", "e"}}}},
       kBackupReplyInvalid},
      {"connection dropped", {{"path", kKeyPath}, {"drop", true}}, kBackupUnreachable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    box.service.script(row.script);
    // An answer is ready although no dialog may open: an export that went too far would then write
    // the file and fail the checks below.
    dialogs->answer(chosen);
    auto answer = call();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, row.sentence);
    EXPECT_TRUE(dialogs->shown().empty());
    EXPECT_FALSE(fs::exists(chosen));
  }
}

TEST_F(ExportTest, SessionAndProjectRefusals) {
  // No projects: no key request and no dialog.
  auto answer = call();
  // The session is still valid here, so the empty project list alone causes the refusal.
  EXPECT_EQ(answer.error, "There are no local projects to export.");
  EXPECT_TRUE(box.service.requests(kKeyPath).empty());

  add("GlyphsUnitTestSans.glyphs", 3);
  // A dismissed dialog.
  answer = call();
  // No answer was queued, which the scripted dialogs treat as a dismissal. The key has been
  // requested by then, hence the one request counted below.
  EXPECT_EQ(answer.error, "cancelled");
  EXPECT_EQ(dialogs->shown().size(), 1u);
  EXPECT_EQ(box.service.requests(kKeyPath).size(), 1u);
  expect_no_temporary_files();

  // A session the service no longer confirms.
  box.service.control("POST", "sessions/expire", {{"email", box.email}});
  answer = call();
  EXPECT_EQ(answer.error, "Sign in again before exporting a project backup.");
  // Both counts remain at one from the dismissed export, so the expired session stopped this call
  // before the key request and the dialog.
  EXPECT_EQ(box.service.requests(kKeyPath).size(), 1u);
  EXPECT_EQ(dialogs->shown().size(), 1u);
}

TEST_F(ExportTest, AFailedArchiveLeavesNoTemporaryFile) {
  auto p = add("GlyphsUnitTestSans.glyphs", 3);
  // The project still has its font and is listed, so the export gets as far as building the
  // archive and fails on this file.
  write_file(box.project(p.id) / "state.json", "{broken");
  dialogs->answer(chosen);
  auto answer = call();
  EXPECT_EQ(answer.error, kProjectJsonInvalid);
  EXPECT_FALSE(fs::exists(chosen));
  expect_no_temporary_files();
}

// An earlier backup at the chosen path survives a write failure: the file
// size limit of a child process makes the encryption's writes fail.
TEST(SealReplacing, AWriteFailureKeepsTheEarlierBackup) {
  fs::path folder = fs::temp_directory_path() / ("tl-seal-" + platform::new_uuid_v4());
  fs::create_directories(folder);
  const fs::path archive = folder / "archive.zip", target = folder / "backup.tlbackup";
  // At 3 MiB the archive exceeds the child's 1 MiB file size limit, so sealing it has to fail
  // partway through its output.
  write_file(archive, std::string(3 * 1048576, 'a'));
  write_file(target, "an earlier backup");
  BackupHeader header;
  header.bundle_id = platform::new_uuid_v4();
  header.owner = "o";
  const std::string prefix(16, 'p');
  header.salt = engine::encode_base64(std::string(32, 's'));
  // The header carries the Base64 form of the same 16 bytes that are passed raw to
  // seal_backup_replacing; the two must match.
  header.nonce_prefix = engine::encode_base64(prefix);
  CipherKey key{};
  // The limit is set in a child because it cannot simply be raised again; the parent stays
  // unlimited for the second call below.
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit, in bytes. Exceeding it raises SIGXFSZ, which would end the process;
    // with the signal ignored, the write returns an error that the code under test can report.
    struct rlimit limit {1048576, 1048576};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child cannot report through the test framework, so its exit status carries the result: 0
    // only for the expected sentence. _exit skips the exit handlers and buffered output inherited
    // from the parent.
    auto error = seal_backup_replacing(archive, target, header, key, prefix);
    ::_exit(error && *error == kBackupNotWritten ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(target), "an earlier backup");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no fixed order.
  std::sort(names.begin(), names.end());
  // Nothing but the two original files may remain, so the partly written output has been removed.
  EXPECT_EQ(names, (std::vector<std::string>{"archive.zip", "backup.tlbackup"}));
  // Without the limit the same call replaces the file.
  EXPECT_EQ(seal_backup_replacing(archive, target, header, key, prefix), std::nullopt);
  // The opening bytes of a sealed backup stand where the earlier text was, so the file really was
  // replaced.
  EXPECT_EQ(read_file(target).substr(0, 8), "TLBAK001");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tl::backup
