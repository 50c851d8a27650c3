#include "projects/reconcile.h"

#include <gtest/gtest.h>

#include "platform/random.h"
#include "project_fixture.h"
#include "shell/keychain.h"

namespace tl::projects {
namespace {

using testing::call_command;
using testing::Json;
using testing::ProjectSandbox;
using testing::registry_publishes;
using testing::summary;

constexpr const char* kRegistry = "desktop-app/project-registry.php";

// Puts a row into the registry of the sandbox's account without publishing it. The default device
// differs from this installation's, so a later change of the device shows that a publish took
// place.
void seed_registry(ProjectSandbox& sandbox, const std::string& id, const std::string& name,
                   std::uint64_t revision, bool deleted, const std::string& device = "other-device") {
  sandbox.service.control("POST", "seed",
                          {{"registry", {{{"email", sandbox.email}, {"id", id}, {"name", name},
                                          {"format", "glyphs"}, {"revision", revision},
                                          {"deleted", deleted}, {"latestDeviceId", device},
                                          {"updatedAt", 50}, {"createdAt", 40}}}}});
}

// The result points into r.remote and is valid only while that list lives unchanged; it is null
// when the identifier is not listed.
const RemoteProjectSummary* remote_record(const ReconciledProjects& r, const std::string& id) {
  for (const auto& record : r.remote)
    if (record.id == id) return &record;
  return nullptr;
}

// The rows are stored together and handled by one reconcile call. Each has its own identifier, so
// what happens to one can be checked apart from the others.
TEST(ReconcileTest, EachRowOfTheDecisionTable) {
  ProjectSandbox sandbox;
  struct Row {
    const char* what;
    std::uint64_t local_revision;
    bool changes;
    std::optional<std::uint64_t> remote_revision;  // none: not in the registry
    bool remote_deleted;
    // Unset means that no POST may be sent for the row. Otherwise the pair must match the two
    // flags in the logged body.
    std::optional<std::pair<bool, bool>> publish;  // advance, claimExisting
    std::uint64_t revision_after;
    // The initializer runs for each row that leaves it out, which gives every line of the table a
    // new identifier.
    std::string id = platform::new_uuid_v4();
  };
  // Where advance is true the revision ends one above the local one: 0 to 1, 3 to 4 and 2 to 3. A
  // deleted project is published without advance, which lifts the deletion and keeps the
  // registry's number, 2 or 4. With no publish, the local copy takes or keeps the registry's
  // number.
  std::vector<Row> rows = {
      {"absent from the registry", 0, true, std::nullopt, false, {{true, true}}, 1},
      {"absent, never changed", 3, false, std::nullopt, false, {{true, true}}, 4},
      {"present with local changes", 2, true, 2, false, {{true, false}}, 3},
      {"present and deleted, no changes", 2, false, 2, true, {{false, false}}, 2},
      {"present, no changes", 2, false, 2, false, std::nullopt, 2},
      {"never published, registry ahead: adopted", 0, false, 4, false, std::nullopt, 4},
      {"never published, registry deleted: adopted then restored", 0, false, 4, true, {{false, false}}, 4},
  };
  std::uint64_t time = 100;
  for (auto& row : rows) {
    auto local = summary(row.id, std::string(row.what) + ".glyphs", time++);
    local.revision = row.local_revision;
    local.has_unpublished_changes = row.changes;
    local.local_change_generation = row.changes ? 1 : 0;
    sandbox.put_project(local, std::string("{}"));
    // Rows without a remote revision get no registry entry, which is what makes them absent and
    // leads to claimExisting.
    if (row.remote_revision) seed_registry(sandbox, row.id, local.name, *row.remote_revision, row.remote_deleted);
  }

  auto reconciled = reconcile_project_registry(sandbox.app, sandbox.main);
  ASSERT_TRUE(reconciled) << reconciled.error();
  auto publishes = registry_publishes(sandbox.service);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto stored = sandbox.read_project(row.id);
    EXPECT_EQ(stored.revision, row.revision_after);
    EXPECT_FALSE(stored.has_unpublished_changes);
    EXPECT_FALSE(stored.sync_conflict);
    auto sent = publishes.find(row.id);
    // Compares presence in both directions: a publish that is missing fails, and so does one that
    // was not expected.
    ASSERT_EQ(sent != publishes.end(), row.publish.has_value());
    const RemoteProjectSummary* record = remote_record(*reconciled, row.id);
    ASSERT_NE(record, nullptr);
    if (row.publish) {
      EXPECT_EQ(sent->second["advance"], row.publish->first);
      EXPECT_EQ(sent->second["claimExisting"], row.publish->second);
      // A publish must bring the project back to the active list and name this device as the
      // latest, also where the seeded row was deleted by another.
      EXPECT_FALSE(record->deleted);
      EXPECT_EQ(record->latest_device_id, shell::device_id());
    } else {
      EXPECT_EQ(record->deleted, row.remote_deleted);
    }
    // The returned remote list has to include the effect of the publishes. For the first row there
    // was no registry entry at all before the call.
    EXPECT_EQ(record->revision, row.revision_after);
  }
  // The answered local list is the list after the merges.
  for (const auto& project : reconciled->local) EXPECT_EQ(project, sandbox.read_project(project.id));
}

TEST(ReconcileTest, ARejectedProjectIsTracedAndTheOthersGoOn) {
  ProjectSandbox sandbox;
  const std::string stale = platform::new_uuid_v4(), fresh = platform::new_uuid_v4();
  auto a = summary(stale, "Stale.glyphs", 200);
  // The local copy has changes based on revision 1 while the registry is at 5, so publishing it
  // would overwrite work it does not contain. The fresh project has no registry row and can be
  // published normally.
  a.revision = 1;
  a.has_unpublished_changes = true;
  sandbox.put_project(a, std::string("{}"));
  seed_registry(sandbox, stale, "Stale.glyphs", 5, false);
  sandbox.put_project(summary(fresh, "Fresh.glyphs", 100), std::string("{}"));

  ::testing::internal::CaptureStderr();
  auto reconciled = reconcile_project_registry(sandbox.app, sandbox.main);
  // Reading the capture ends it, so the messages of failing assertions below reach the real
  // stderr.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reconciled) << reconciled.error();
  EXPECT_NE(log.find("PROJECT REGISTRY TRACE · phase=reconcile · project=" + stale +
                     " · error=The project registry holds a newer revision of this project.\n"),
            std::string::npos)
      << log;
  // The refused project is marked as a conflict on disk and the registry stays at 5, while the
  // other project still goes from revision 0 to 1. One refusal does not make the whole call fail.
  EXPECT_TRUE(sandbox.read_project(stale).sync_conflict);
  EXPECT_EQ(sandbox.read_project(fresh).revision, 1u);
  EXPECT_EQ(remote_record(*reconciled, stale)->revision, 5u);
}

TEST(WorkspaceListTest, RowsJoinTheRegistryAndTheLocalProjects) {
  // The master count and the warning fields are set to values other than the defaults, so a row
  // that takes them from the local project differs from one that has no local twin.
  auto local = [](const std::string& id, std::uint64_t updated, std::uint64_t revision, bool changes) {
    auto p = summary(id, id + ".glyphs", updated);
    p.revision = revision;
    p.has_unpublished_changes = changes;
    p.master_count = 2;
    p.warning_dismissed = true;
    p.warning_dismissed_revision = 9;
    return p;
  };
  // The name and format differ from those of the local twin, which shows which side a joined row
  // took them from.
  auto remote = [](const std::string& id, const std::string& name, std::uint64_t revision, bool deleted,
                   std::uint64_t updated) {
    RemoteProjectSummary r;
    r.id = id;
    r.name = name;
    r.format = "ufo";
    r.revision = revision;
    r.deleted = deleted;
    r.updated_at = updated;
    r.created_at = 1;
    return r;
  };
  // Four local projects and four registry rows share three identifiers, which gives five joined
  // rows. The registry times of the shared ones are 0, so their place in the order can only come
  // from the local times.
  auto rows = workspace_rows(
      {local("behind", 300, 3, false), local("conflict", 300, 3, true), local("only-local", 300, 2, false),
       local("current", 100, 4, false)},
      {remote("behind", "x", 5, false, 0), remote("conflict", "x", 5, false, 0),
       remote("unloaded", "Serif.ufo.zip", 7, false, 300), remote("current", "x", 4, true, 0)});
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.id);
  // Equal times keep registry order, then local-only rows.
  EXPECT_EQ(order, (std::vector<std::string>{"behind", "conflict", "unloaded", "only-local", "current"}));

  // Local revision 3 is behind the registry's 5 and there are no local changes, so an update can
  // be offered.
  EXPECT_TRUE(rows[0].update_available);
  EXPECT_FALSE(rows[0].sync_conflict);
  EXPECT_EQ(rows[0].remote_revision, 5u);
  EXPECT_EQ(rows[0].revision, 3u);
  EXPECT_TRUE(rows[0].loaded);
  EXPECT_EQ(rows[0].name, "behind.glyphs");  // the local twin's fields
  EXPECT_TRUE(rows[0].warning_dismissed);

  // The revisions are the same 3 and 5, but unpublished changes turn the offer into a conflict.
  // The two flags exclude each other here.
  EXPECT_FALSE(rows[1].update_available);
  EXPECT_TRUE(rows[1].sync_conflict);

  const auto& unloaded = rows[2];
  EXPECT_EQ(unloaded.format, "UFO ZIP");
  // With no local copy there is nothing to measure, so size, masters and local revision are 0. The
  // registry's revision 7 appears only as remote_revision.
  EXPECT_EQ(unloaded.size, 0u);
  EXPECT_EQ(unloaded.master_count, 0u);
  EXPECT_EQ(unloaded.revision, 0u);
  EXPECT_EQ(unloaded.remote_revision, 7u);
  EXPECT_FALSE(unloaded.loaded || unloaded.warning_dismissed);

  // A remote revision of 0 stands for a project that the registry does not list.
  EXPECT_EQ(rows[3].remote_revision, 0u);
  EXPECT_FALSE(rows[3].deleted);
  // The deletion comes from the registry even though a local copy exists. Both sides are at
  // revision 4, so neither flag is raised.
  EXPECT_TRUE(rows[4].deleted);
  EXPECT_FALSE(rows[4].update_available || rows[4].sync_conflict);

  // Comparing the dumped text also fixes the order of the keys, which a comparison of parsed JSON
  // would not notice.
  EXPECT_EQ(workspace_json({rows[2]}).dump(),
            R"([{"id":"unloaded","name":"Serif.ufo.zip","format":"UFO ZIP","size":0,"updatedAt":300,)"
            R"("createdAt":1,"masterCount":0,"loaded":false,"updateAvailable":false,"syncConflict":false,)"
            R"("revision":0,"remoteRevision":7,"deleted":false,"warningDismissed":false,)"
            R"("warningDismissedRevision":0}])");
}

TEST(WorkspaceListTest, WithTheServiceStoppedTheLocalRowsAreListed) {
  ProjectSandbox sandbox;
  const std::string id = platform::new_uuid_v4();
  auto project = summary(id, "Sans.glyphs", 10);
  project.revision = 2;
  sandbox.put_project(project, std::string("{}"));
  // Only this app's address is changed. Stopping the service would end the process that later
  // sandboxes in the same test program share.
  sandbox.app.config.service_host = testing::closed_service_host();

  ::testing::internal::CaptureStderr();
  auto answer = call_command(sandbox.app, sandbox.main, "list_account_projects", Json::object());
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok) << answer.error;
  ASSERT_EQ(answer.value.size(), 1u);
  EXPECT_EQ(answer.value[0]["id"], id);
  EXPECT_EQ(answer.value[0]["loaded"], true);
  EXPECT_EQ(answer.value[0]["revision"], 2);
  // The local revision 2 is still shown, while the remote one is 0 because no registry answer was
  // available to join.
  EXPECT_EQ(answer.value[0]["remoteRevision"], 0);
  // An exact comparison: the fallback writes this one line and nothing else to stderr, while the
  // command itself succeeds.
  EXPECT_EQ(log, "PROJECT REGISTRY TRACE · phase=list-fallback · error=The project registry could not be reached.\n");
}

TEST(RevisionPublishTest, RefusesBadIdentifiersAndMissingProjects) {
  ProjectSandbox sandbox;
  const std::pair<std::string, const char*> cases[] = {
      {"not-a-uuid", "The local project identifier is invalid."},
      {platform::new_uuid_v4(), "The local project was not found."},
  };
  for (const auto& [id, sentence] : cases)
    EXPECT_EQ(call_command(sandbox.app, sandbox.main, "publish_local_project_revision", {{"projectId", id}}).error,
              sentence);
  const std::string broken = platform::new_uuid_v4();
  fs::create_directories(sandbox.project(broken));
  // A single brace cannot be parsed, so this project is found but its metadata is refused.
  testing::write_file(sandbox.project(broken) / kProjectFile, "{");
  EXPECT_EQ(call_command(sandbox.app, sandbox.main, "publish_local_project_revision", {{"projectId", broken}}).error,
            "The local project metadata is invalid.");
  // None of the three refusals may have reached the registry. The check has to stand before the
  // valid publish below, which does send a request.
  EXPECT_TRUE(sandbox.service.requests(kRegistry).empty());

  const std::string id = platform::new_uuid_v4();
  sandbox.put_project(summary(id, "Sans.glyphs", 1), std::string("{}"));
  auto answer = call_command(sandbox.app, sandbox.main, "publish_local_project_revision", {{"projectId", id}});
  ASSERT_TRUE(answer.ok) << answer.error;
  // The command answers with the new revision, here 1 because the summary starts at 0. The project
  // was not in the registry, so the publish must also claim it.
  EXPECT_EQ(answer.value, 1);
  EXPECT_EQ(registry_publishes(sandbox.service)[id]["claimExisting"], true);
}

TEST(DeleteProjectTest, TheFolderGoesOnlyAfterTheServiceAgreed) {
  ProjectSandbox sandbox;
  const std::string id = platform::new_uuid_v4();
  sandbox.put_project(summary(id, "Sans.glyphs", 1), std::string("{}"));
  seed_registry(sandbox, id, "Sans.glyphs", 2, false);
  auto remove = [&](const std::string& project_id) {
    return call_command(sandbox.app, sandbox.main, "delete_local_project", {{"projectId", project_id}});
  };

  // Three ways in which the service does not agree. An error sentence in a JSON reply is passed on
  // as it is, an HTML body gives the general sentence, and a dropped connection is reported as
  // unreachable.
  const std::pair<Json, const char*> refusals[] = {
      {{{"path", kRegistry}, {"method", "DELETE"}, {"status", 404},
        {"json", {{"error", "That project is not on the active list."}, {"code", "gone"}, {"diagnostic", "d"}}}},
       "That project is not on the active list."},
      {{{"path", kRegistry}, {"method", "DELETE"}, {"status", 500}, {"body", "<html>Server error</html>"}},
       "The project could not be removed from the active list."},
      {{{"path", kRegistry}, {"method", "DELETE"}, {"drop", true}}, "The project registry could not be reached."},
  };
  for (const auto& [script, sentence] : refusals) {
    // A script applies to the next request only, so each one is set right before the deletion that
    // should receive it.
    sandbox.service.script(script);
    EXPECT_EQ(remove(id).error, sentence);
    // The font must still be there after each refusal; otherwise the project would be lost here
    // and still be active on the service.
    EXPECT_TRUE(fs::exists(sandbox.project(id) / kSourceFile));
  }

  EXPECT_EQ(remove("nope").error, "The local project identifier is invalid.");
  sandbox.sign_out_cookies();
  // Empties the log, which holds the deletions sent above. Without this the check below could not
  // show that the signed-out attempt sent nothing.
  sandbox.service.control("DELETE", "requests");
  EXPECT_EQ(remove(id).error, "Sign in again to manage your account.");
  EXPECT_TRUE(sandbox.service.requests(kRegistry).empty());
}

TEST(DeleteProjectTest, AnAgreedDeletionRemovesTheWholeFolder) {
  ProjectSandbox sandbox;
  const std::string id = platform::new_uuid_v4();
  sandbox.put_project(summary(id, "Sans.glyphs", 1), std::string("{}"));
  // The previews folder and the state file are there so that the check covers more than the two
  // files put_project writes.
  fs::create_directories(sandbox.project(id) / kPreviewsFolder);
  testing::write_file(sandbox.project(id) / kStateFile, "{}");
  seed_registry(sandbox, id, "Sans.glyphs", 2, false);

  auto answer = call_command(sandbox.app, sandbox.main, "delete_local_project", {{"projectId", id}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_FALSE(fs::exists(sandbox.project(id)));
  auto registry = remote_project_registry(sandbox.app, sandbox.main);
  // The registry keeps its record and only marks it as deleted, so the list still has one entry.
  ASSERT_EQ(registry->size(), 1u);
  EXPECT_TRUE(registry->front().deleted);
  auto sent = sandbox.service.requests(kRegistry, "DELETE");
  // Counted before the second deletion below, so exactly one request is expected, with only the
  // identifier in its body.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["bodyText"], R"({"projectId":")" + id + R"("})");

  // Already gone here: still a success.
  answer = call_command(sandbox.app, sandbox.main, "delete_local_project", {{"projectId", id}});
  EXPECT_TRUE(answer.ok) << answer.error;
}

}  // namespace
}  // namespace tl::projects
