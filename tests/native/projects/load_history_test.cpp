/*
 * Checks how load history is put together from the stored projects, an older local file and the
 * account service. Listing merges the local sources, uploads them when there are any and otherwise
 * sends a plain GET; the older file is removed after the upload succeeds. The first test covers
 * the record functions alone, and the others run against a sandbox whose service can be scripted
 * to fail. They also fix the failure sentences, the trace on stderr and the repair of master
 * counts in stored projects.
 */
#include "projects/load_history.h"

#include <gtest/gtest.h>

#include <regex>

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

constexpr const char* kHistory = "desktop-app/load-history.php";
// Read from the system, so the repair test depends on this font being installed, and its expected
// count of 18 belongs to it.
constexpr const char* kVariableFont = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

// Name, format and project_exists are the same in all entries made here, so the tests differ in
// identifiers, times and master counts.
LoadHistoryEntry entry(const std::string& id, const std::string& project, std::uint64_t loaded,
                       std::uint32_t masters = 1) {
  return {id, project, "Sans.glyphs", "GLYPHS", masters, loaded, true};
}

TEST(LoadHistoryRecordsTest, DeduplicationKeepsTheNewestOfEachProject) {
  // The kept entry comes second for p and q but first for r, so input order does not decide. The
  // results come newest first: 300, 200, 50.
  auto kept = deduplicate_load_history({entry("e1", "p", 100), entry("e2", "p", 200), entry("a", "q", 300),
                                        entry("ab", "q", 300), entry("b", "r", 50), entry("a", "r", 50)});
  std::vector<std::string> ids;
  for (const auto& e : kept) ids.push_back(e.id);
  // "ab" sorts after "a" descending; "b" after "a".
  EXPECT_EQ(ids, (std::vector<std::string>{"ab", "e2", "b"}));

  // The exact text fixes the key order, which is alphabetical in the upload body but follows the
  // record in the answer below.
  EXPECT_EQ(load_history_upload_body({entry("e", "p", 5, 2)}),
            R"({"entries":[{"format":"GLYPHS","id":"e","loadedAt":5,"masterCount":2,"name":"Sans.glyphs",)"
            R"("projectExists":true,"projectId":"p"}]})");
  EXPECT_EQ(load_history_json({entry("e", "p", 5, 2)}).dump(),
            R"([{"id":"e","projectId":"p","name":"Sans.glyphs","format":"GLYPHS","masterCount":2,"loadedAt":5,)"
            R"("projectExists":true}])");
  // An unknown key is ignored and a missing projectExists reads as false, while missing
  // masterCount and loadedAt make the whole list unreadable.
  auto read = read_load_history_entries(Json::parse(R"([{"id":"e","projectId":"p","name":"n","format":"f",)"
                                                    R"("masterCount":1,"loadedAt":2,"more":0}])"));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->front().project_exists);
  EXPECT_FALSE(read_load_history_entries(Json::parse(R"([{"id":"e","projectId":"p","name":"n","format":"f"}])")));
}

class LoadHistoryTest : public ::testing::Test {
 protected:
  ProjectSandbox sandbox;
  // The older history file sits beside the projects folder, not inside it.
  fs::path older_file() const { return sandbox.projects().parent_path() / "load-history.json"; }
};

TEST_F(LoadHistoryTest, ARefusedSessionGivesTheSentenceWithTheServiceIdentifier) {
  // The service sends an identifier of its own. The sentence for the user quotes that one, while
  // the trace carries this side's UUID as id and the service's as server_id.
  sandbox.service.script({{"path", kHistory},
                          {"status", 401},
                          {"headers", {{"X-Tessolume-Diagnostic", "abc-123"}}},
                          {"json", {{"error", "session_expired"}}}});
  ::testing::internal::CaptureStderr();
  auto answer = sync_remote_load_history(sandbox.app, sandbox.main, {});
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer.error(), "Sign in again to load history. HTTP 401 · session_expired · Diagnostic ID: abc-123.");
  std::smatch id;
  // The match results point into log, so log must be a named string that outlives them. The
  // captured UUID is then looked for in the later trace lines and in the request header.
  ASSERT_TRUE(std::regex_search(log, id, std::regex("LOAD HISTORY TRACE · id=([0-9a-f-]{36}) · phase=request · "
                                                    "method=GET · entries=0 · cookie=present · cookie_bytes=\\d+\n")))
      << log;
  const std::string mine = id[1];
  // The 27 bytes are the compact body {"error":"session_expired"}.
  EXPECT_NE(log.find("LOAD HISTORY TRACE · id=" + mine + " · server_id=abc-123 · phase=response · method=GET · "
                     "status=401 · content_type=application/json · bytes=27 · json=false\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("LOAD HISTORY TRACE · id=" + mine + " · phase=service-error · status=401 · code=session_expired\n"),
            std::string::npos);
  // The request carried this side's identifier.
  auto sent = sandbox.service.requests(kHistory, "GET");
  ASSERT_EQ(sent.size(), 1u);
  bool carried = false;
  for (const auto& h : sent[0]["headers"]) carried |= h[0] == "X-Tessolume-Diagnostic" && h[1] == mine;
  EXPECT_TRUE(carried);
}

TEST_F(LoadHistoryTest, OtherFailureSentences) {
  // The sizes count the raw body: {"history":5} is 13 bytes, and the nested one is 11 + 400,000 +
  // 1 = 400,012.
  const std::pair<Json, std::string> cases[] = {
      {{{"path", kHistory}, {"status", 500}, {"headers", {{"X-Tessolume-Diagnostic", "srv-1"}}},
        {"body", "<html>down</html>"}},
       "Load history is unavailable on the account service. HTTP 500 · unknown_response · Diagnostic ID: srv-1."},
      {{{"path", kHistory}, {"status", 200}, {"headers", {{"Content-Type", "application/json"},
                                                          {"X-Tessolume-Diagnostic", "srv-2"}}},
        {"body", R"({"history":5})"}},
       "The account service returned invalid load history. HTTP 200 · content-type application/json · 13 bytes · "
       "Diagnostic ID: srv-2."},
      // Nested 200,000 levels: unreadable, not a crash while a member is copied.
      {{{"path", kHistory}, {"status", 200}, {"headers", {{"Content-Type", "application/json"},
                                                          {"X-Tessolume-Diagnostic", "srv-3"}}},
        {"body", R"({"history":)" + std::string(200000, '[') + std::string(200000, ']') + "}"}},
       "The account service returned invalid load history. HTTP 200 · content-type application/json · 400012 bytes · "
       "Diagnostic ID: srv-3."},
  };
  for (const auto& [script, sentence] : cases) {
    // A script is queued just before the request that uses it, so the sentences match their cases
    // in order.
    sandbox.service.script(script);
    EXPECT_EQ(sync_remote_load_history(sandbox.app, sandbox.main, {}).error(), sentence);
  }
  // The connection is dropped without a response, so there is neither a status nor a service
  // identifier to quote. The sentence falls back to this side's UUID, which differs on each run
  // and needs a pattern.
  sandbox.service.script({{"path", kHistory}, {"drop", true}});
  EXPECT_TRUE(std::regex_match(sync_remote_load_history(sandbox.app, sandbox.main, {}).error(),
                               std::regex("Load history could not reach the account service\\. Diagnostic ID: "
                                          "[0-9a-f-]{36}\\.")));
  sandbox.sign_out_cookies();
  EXPECT_TRUE(std::regex_match(sync_remote_load_history(sandbox.app, sandbox.main, {}).error(),
                               std::regex("Sign in again to manage your account\\. Diagnostic ID: [0-9a-f-]{36}\\.")));
}

TEST_F(LoadHistoryTest, TheOlderFileGoesOnlyAfterASuccessfulUpload) {
  const std::string project = platform::new_uuid_v4();
  auto stored = summary(project, "Sans.glyphs", 500);
  stored.master_count = 2;
  sandbox.put_project(stored, std::string("{}"));
  const std::string gone = platform::new_uuid_v4();
  // The first record names a project that is not stored and has no projectExists. The second has a
  // relative path as its project identifier and claims that the project exists.
  write_file(older_file(), Json::array({{{"id", "old-1"}, {"projectId", gone}, {"name", "Gone.otf"},
                                         {"format", "OTF"}, {"masterCount", 1}, {"loadedAt", 100}},
                                        {{"id", "old-2"}, {"projectId", "../../elsewhere"}, {"name", "X.otf"},
                                         {"format", "OTF"}, {"masterCount", 1}, {"loadedAt", 90},
                                         {"projectExists", true}}})
                               .dump());
  // Puts a project.json exactly where "../../elsewhere" leads from the projects folder. Joining
  // the identifier to that folder without checking it would find the file and report the project
  // as existing.
  fs::create_directories(sandbox.projects().parent_path().parent_path() / "elsewhere");
  testing::write_file(sandbox.projects().parent_path().parent_path() / "elsewhere" / "project.json", "{}");

  sandbox.service.script({{"path", kHistory}, {"status", 503}, {"json", {{"error", "maintenance"}}}});
  auto failed = call_command(sandbox.app, sandbox.main, "list_load_history", Json::object());
  EXPECT_FALSE(failed.ok);
  // The failed upload must leave the file, since it is still the source of these entries for the
  // next attempt.
  EXPECT_TRUE(fs::exists(older_file()));

  auto answer = call_command(sandbox.app, sandbox.main, "list_load_history", Json::object());
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_FALSE(fs::exists(older_file()));
  // One entry from the stored project and two from the older file, newest first with times 500,
  // 100 and 90.
  ASSERT_EQ(answer.value.size(), 3u);
  EXPECT_EQ(answer.value[0]["projectId"], project);
  EXPECT_EQ(answer.value[0]["loadedAt"], 500);
  EXPECT_EQ(answer.value[0]["masterCount"], 2);
  EXPECT_EQ(answer.value[0]["projectExists"], true);
  EXPECT_EQ(answer.value[1]["id"], "old-1");
  EXPECT_EQ(answer.value[1]["projectExists"], false);
  // A project identifier that is not a UUID never names a folder.
  EXPECT_EQ(answer.value[2]["id"], "old-2");
  // The record said true, so this shows that the flag is worked out again and not copied.
  EXPECT_EQ(answer.value[2]["projectExists"], false);

  auto uploads = sandbox.service.requests(kHistory, "POST");
  // The refused upload and the repeated one. The second still carries all three entries, so
  // nothing was lost in between.
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(Json::parse(uploads[1]["bodyText"].get<std::string>())["entries"].size(), 3u);
}

TEST_F(LoadHistoryTest, NothingToUploadIsAPlainGet) {
  // With no stored project and no older file there are no entries, so one GET without a body is
  // expected in place of an upload.
  auto answer = call_command(sandbox.app, sandbox.main, "list_load_history", Json::object());
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, Json::array());
  auto sent = sandbox.service.requests(kHistory);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "GET");
  EXPECT_EQ(sent[0]["bodyText"], "");
  EXPECT_EQ(sent[0]["path"], kHistory);

  // Valid JSON, but an object where a list is needed: the command fails instead of treating the
  // file as empty.
  write_file(older_file(), "{\"not\": \"a list\"}");
  EXPECT_EQ(call_command(sandbox.app, sandbox.main, "list_load_history", Json::object()).error,
            "Load history is invalid.");
}

TEST_F(LoadHistoryTest, TheRepairCountsMastersAndTheInstancesOfAVariableFont) {
  // The expected counts come from reading real font data, so the sandbox's usual engine is
  // replaced before any project is listed.
  sandbox.use_real_engine();
  struct Row {
    const char* what;
    std::string name;
    std::string font;
    std::uint32_t repaired;
    // The default initializer gives each row a fresh UUID, so the rows below leave it out.
    std::string id = platform::new_uuid_v4();
  };
  // A count can come from the instances or the masters; a font the engine cannot read and a format
  // that is not counted both end at 1.
  std::vector<Row> rows = {
      {"a variable font's instances", "Inter.ttf", read_file(kVariableFont), 18},
      {"a Glyphs source's masters", "Sans.glyphs", "{ fontMaster = ( {}, {}, {} ); }", 3},
      {"a compiled font the engine cannot read", "Broken.otf", "OTTO not a font", 1},
      {"another name", "Sans.woff", "wOFF", 1},
  };
  // Gives the projects distinct load times from 10 to 13, all later than the older record's time
  // of 1.
  std::uint64_t time = 10;
  for (const auto& row : rows) sandbox.put_project(summary(row.id, row.name, time++), row.font);
  // An older record of the first project without a count takes the repaired one.
  write_file(older_file(), Json::array({{{"id", "older"}, {"projectId", rows[0].id}, {"name", "Old.ttf"},
                                         {"format", "TTF"}, {"masterCount", 0}, {"loadedAt", 1}}})
                               .dump());

  auto answer = list_load_history(sandbox.app, sandbox.main);
  ASSERT_TRUE(answer) << answer.error();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The repaired count must be saved in the project's record as well as appear in the answer.
    EXPECT_EQ(sandbox.read_project(row.id).master_count, row.repaired);
    auto found = std::find_if(answer->begin(), answer->end(), [&](const auto& e) { return e.project_id == row.id; });
    ASSERT_NE(found, answer->end());
    EXPECT_EQ(found->master_count, row.repaired);
    EXPECT_EQ(found->name, row.name);
  }
  // The older record keeps its id and its load time of 1, not the project's 10, while the loop
  // above has shown that the name and the count of 18 come from the project.
  auto first = std::find_if(answer->begin(), answer->end(), [&](const auto& e) { return e.project_id == rows[0].id; });
  EXPECT_EQ(first->id, "older");
  EXPECT_EQ(first->loaded_at, 1u);
}

}  // namespace
}  // namespace tl::projects
