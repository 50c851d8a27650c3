/*
 * Checks how project revisions travel between a local project record and the registry service:
 * reading replies, sending a publish, listing records, and merging the outcome back into the
 * record on disk. The tests with a ProjectSandbox first script a reply or seed records in its
 * service, then call the client or a command, and finally look at the recorded requests or the
 * stored project. Scripts and seeds therefore have to be in place before the call they affect. The
 * merge tests rest on two stored numbers: the revision, compared with the registry's, and the
 * local change generation, which shows whether an edit came in while a publish was under way.
 */
#include "projects/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/random.h"
#include "project_fixture.h"
#include "projects/reconcile.h"
#include "projects/save.h"
#include "shell/keychain.h"

namespace tl::projects {
namespace {

using testing::call_command;
using testing::Json;
using testing::ProjectSandbox;
using testing::summary;

constexpr const char* kRegistry = "desktop-app/project-registry.php";

// Names are matched exactly, capitals included, and the first match wins. The placeholder makes a
// missing header differ from one sent with an empty value.
std::string header(const Json& request, const std::string& name) {
  for (const auto& pair : request["headers"])
    if (pair[0].get<std::string>() == name) return pair[1].get<std::string>();
  return "<absent>";
}

// Lenient means that unknown members are skipped. A required member that is missing, or a known
// one of the wrong type, still makes the whole reply unreadable.
TEST(RegistryRecordsTest, RepliesAreReadLeniently) {
  EXPECT_EQ(read_registry_update(R"({"revision":3,"extra":[1]})")->revision, 3u);
  EXPECT_EQ(read_registry_update(R"({"revision":3,"contentUpdatedAt":9})")->content_updated_at, 9u);
  // The revision is required while contentUpdatedAt is optional, as the first line of this test
  // shows. A revision given as the string "3" is refused, not converted.
  EXPECT_FALSE(read_registry_update(R"({"contentUpdatedAt":9})"));
  EXPECT_FALSE(read_registry_update(R"({"revision":"3"})"));

  // The null in the unknown member y does no harm here, whereas a null in the known member code,
  // further down, makes the error unreadable.
  auto error = read_registry_error(R"({"error":"No.","code":"c","diagnostic":"d","currentRevision":2,"latestDeviceId":"x","y":null})");
  ASSERT_TRUE(error);
  EXPECT_EQ(registry_error_text(*error), "No. (c) [d]");
  EXPECT_FALSE(read_registry_error(R"({"code":"revision_conflict"})"));
  EXPECT_FALSE(read_registry_error(R"({"error":"No.","code":null})"));
  EXPECT_FALSE(read_registry_error("<html>"));

  // Code and diagnostic each bring their own brackets, so an empty one must leave neither brackets
  // nor a stray space.
  const std::pair<ProjectRegistryServiceError, const char*> texts[] = {
      {{"E", "c", "d", 0, ""}, "E (c) [d]"},
      {{"E", "c", "", 0, ""}, "E (c)"},
      {{"E", "", "d", 0, ""}, "E [d]"},
      {{"E", "", "", 0, ""}, "E"},
  };
  for (const auto& [e, text] : texts) EXPECT_EQ(registry_error_text(e), text);

  // The first entry leaves out revision and deleted, the second gives both. Absent deleted reads
  // as false, but an explicit null is refused below, as is an entry without a format.
  auto list = read_registry_list(R"({"projects":[{"id":"a","name":"A.otf","format":"otf"},)"
                                 R"({"id":"b","name":"B","format":"x","revision":4,"deleted":true}]})");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_FALSE((*list)[0].deleted);
  EXPECT_EQ((*list)[1].revision, 4u);
  EXPECT_FALSE(read_registry_list(R"({"projects":[{"id":"a","name":"A"}]})"));
  EXPECT_FALSE(read_registry_list(R"({"projects":[{"id":"a","name":"A","format":"f","deleted":null}]})"));
  EXPECT_FALSE(read_registry_list(R"({"items":[]})"));
}

// The body is compared as text, so key order and spacing count as well as the values.
TEST(RegistryPublishTest, SendsTheCompactSortedBodyWithTheDesktopHeaders) {
  ProjectSandbox sandbox;
  auto snapshot = summary(platform::new_uuid_v4(), "Sans.OTF", 5);
  snapshot.revision = 3;
  // The last two arguments show up in the body as advance (true) and claimExisting (false).
  auto outcome = publish_project_to_registry(sandbox.app, sandbox.main, snapshot, "device-1", true, false);
  // The service has no record, so it creates one at max(3 + 1, 1).
  ASSERT_TRUE(std::holds_alternative<ProjectRegistryUpdate>(outcome));
  EXPECT_EQ(std::get<ProjectRegistryUpdate>(outcome).revision, 4u);

  auto requests = sandbox.service.requests(kRegistry, "POST");
  ASSERT_EQ(requests.size(), 1u);
  // The name keeps its capitals, while the format goes out in lower case: "Sans.OTF" is sent with
  // "otf".
  EXPECT_EQ(requests[0]["bodyText"].get<std::string>(),
            R"({"advance":true,"baseRevision":3,"claimExisting":false,"deviceId":"device-1",)"
            R"("format":"otf","name":"Sans.OTF","projectId":")" + snapshot.id + R"("})");
  EXPECT_EQ(header(requests[0], "X-Tessolume-Desktop"), "1");
  EXPECT_EQ(header(requests[0], "User-Agent"), "Tessolume Desktop/1.0.5");
  EXPECT_EQ(header(requests[0], "Content-Type"), "application/json");
  EXPECT_EQ(header(requests[0], "Cookie"), sandbox.shell.cookies.cookies[0].name + "=" +
                                               sandbox.shell.cookies.cookies[0].value);
}

// None of these calls gets a usable answer, so the sentences come from the client itself. They
// tell apart an unreadable success, an unreadable failure, no reply, no session and no connection.
TEST(RegistryPublishTest, FailuresOnThisSideBecomeServiceErrors) {
  ProjectSandbox sandbox;
  auto snapshot = summary(platform::new_uuid_v4(), "Sans.glyphs", 5);
  // Each call makes a fresh publish attempt. Should the outcome be an update after all,
  // EXPECT_TRUE records it and std::get then throws, so the test cannot run on with a made-up
  // error.
  auto error_of = [&] {
    auto outcome = publish_project_to_registry(sandbox.app, sandbox.main, snapshot, "d", true, false);
    EXPECT_TRUE(std::holds_alternative<ProjectRegistryServiceError>(outcome));
    return std::get<ProjectRegistryServiceError>(outcome).error;
  };
  // Status 200 is not enough: without a revision the reply cannot be read as an update.
  sandbox.service.script({{"path", kRegistry}, {"status", 200}, {"json", {{"ok", true}}}});
  EXPECT_EQ(error_of(), "The project registry returned an invalid response.");
  sandbox.service.script({{"path", kRegistry}, {"status", 500}, {"body", "<html>oops</html>"}});
  EXPECT_EQ(error_of(), "The project registry could not be updated.");
  sandbox.service.script({{"path", kRegistry}, {"drop", true}});
  EXPECT_EQ(error_of(), "The project registry could not be reached.");

  // Clears what the three calls above recorded, so that the emptiness check covers the signed-out
  // attempt alone.
  sandbox.service.control("DELETE", "requests");
  sandbox.sign_out_cookies();
  EXPECT_EQ(error_of(), "Sign in again to manage your account.");
  EXPECT_TRUE(sandbox.service.requests(kRegistry).empty());

  // The client is built before the cookie is asked for, for each request.
  sandbox.app.config.raw["tls"]["authorities"] = {(sandbox.root / "missing-ca.pem").string()};
  // The cookies are still gone at this point, so getting this sentence and not the sign-in one
  // shows which step comes first.
  EXPECT_EQ(error_of(), "Could not initialize the project registry connection.");
  EXPECT_EQ(remote_project_registry(sandbox.app, sandbox.main).error(),
            "Could not initialize the project registry connection.");
  // This project was never put on disk, yet the command reports the connection failure.
  EXPECT_EQ(call_command(sandbox.app, sandbox.main, "delete_local_project", {{"projectId", snapshot.id}}).error,
            "Could not initialize the project registry connection.");
  EXPECT_TRUE(sandbox.service.requests(kRegistry).empty());
}

TEST(RegistryListTest, ReadsTheListAndNamesEachFailure) {
  ProjectSandbox sandbox;
  const std::string id = platform::new_uuid_v4();
  // The seeded record is marked deleted on purpose: the list must hand it over with its flag set,
  // not filter it out.
  sandbox.service.control("POST", "seed",
                          {{"registry", {{{"email", sandbox.email}, {"id", id}, {"name", "A.glyphs"},
                                          {"format", "glyphs"}, {"revision", 6}, {"deleted", true}}}}});
  auto list = remote_project_registry(sandbox.app, sandbox.main);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].id, id);
  EXPECT_EQ((*list)[0].revision, 6u);
  EXPECT_TRUE((*list)[0].deleted);

  // Each pair holds a scripted reply and the sentence expected for it. A readable error object
  // supplies its own sentence, without its code: the 503 gives "Down for a moment." and no
  // "(busy)".
  const std::pair<Json, const char*> failures[] = {
      {{{"path", kRegistry}, {"status", 200}, {"json", {{"projects", {{{"id", "x"}, {"name", "n"}}}}}}},
       "The project registry returned an invalid response."},
      // Nested 200,000 levels: unreadable, not a crash while a member is copied.
      {{{"path", kRegistry}, {"status", 200},
        {"body", R"({"projects":[{"id":)" + std::string(200000, '[') + std::string(200000, ']') + "}]}"}},
       "The project registry returned an invalid response."},
      {{{"path", kRegistry}, {"status", 503}, {"json", {{"error", "Down for a moment."}, {"code", "busy"}}}},
       "Down for a moment."},
      {{{"path", kRegistry}, {"status", 500}, {"body", "<html></html>"}},
       "The project registry could not be loaded."},
      {{{"path", kRegistry}, {"drop", true}}, "The project registry could not be reached."},
  };
  for (const auto& [script, sentence] : failures) {
    sandbox.service.script(script);
    EXPECT_EQ(remote_project_registry(sandbox.app, sandbox.main).error(), sentence) << script.dump();
  }
  // The test leaves the shell's cookies alone and ends the session on the service, which has to
  // lead to the same sentence as having no cookie.
  sandbox.service.control("POST", "sessions/expire", Json::object());
  EXPECT_EQ(remote_project_registry(sandbox.app, sandbox.main).error(),
            "Sign in again to manage your account.");
}

// Sets up a publish that must fail because base 5 is behind revision 7. The device passed to
// prepare decides which way the failure is merged, so each test calls it before anything else.
class RevisionConflictTest : public ::testing::Test {
 protected:
  ProjectSandbox sandbox;
  std::string id = platform::new_uuid_v4();

  // A local project at revision 5 with unpublished changes; the registry
  // holds revision 7 published by `device`.
  void prepare(const std::string& device) {
    auto local = summary(id, "Sans.glyphs", 100);
    local.revision = 5;
    local.has_unpublished_changes = true;
    local.local_change_generation = 2;
    sandbox.put_project(local, std::string("{}"));
    sandbox.service.control("POST", "seed",
                            {{"registry", {{{"email", sandbox.email}, {"id", id}, {"name", "Sans.glyphs"},
                                            {"format", "glyphs"}, {"revision", 7},
                                            {"latestDeviceId", device}}}}});
  }
};

// The call still fails, but the record moves from 5 to 7 without a conflict. The unpublished flag
// stays set because the local changes have not been accepted yet.
TEST_F(RevisionConflictTest, FromThisDeviceTheNewerRevisionIsAdopted) {
  prepare(shell::device_id());
  auto answer = call_command(sandbox.app, sandbox.main, "publish_local_project_revision", {{"projectId", id}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "The project registry holds a newer revision of this project.");
  auto stored = sandbox.read_project(id);
  EXPECT_EQ(stored.revision, 7u);
  EXPECT_FALSE(stored.sync_conflict);
  EXPECT_FALSE(stored.registry_sync_error);
  EXPECT_TRUE(stored.has_unpublished_changes);
}

TEST_F(RevisionConflictTest, FromAnotherDeviceItIsAConflict) {
  prepare("another-device");
  auto answer = call_command(sandbox.app, sandbox.main, "publish_local_project_revision", {{"projectId", id}});
  EXPECT_EQ(answer.error, "The project registry holds a newer revision of this project.");
  auto stored = sandbox.read_project(id);
  EXPECT_EQ(stored.revision, 5u);
  EXPECT_TRUE(stored.sync_conflict);
  // The command answers with the bare sentence; the record also keeps the code and the diagnostic,
  // joined as registry_error_text does it.
  EXPECT_EQ(stored.registry_sync_error.value_or(""),
            "The project registry holds a newer revision of this project. (revision_conflict) "
            "[baseRevision 5 is behind revision 7]");

  // A later accepted publish clears the conflict and the error.
  auto merged = merge_registry_publish_success(sandbox.app, stored, 3);
  ASSERT_TRUE(merged) << merged.error();
  stored = sandbox.read_project(id);
  EXPECT_EQ(stored.revision, 5u);  // never lowered
  EXPECT_FALSE(stored.sync_conflict);
  EXPECT_FALSE(stored.registry_sync_error);
  EXPECT_FALSE(stored.has_unpublished_changes);
}

TEST_F(RevisionConflictTest, AnotherCodeKeepsAnEarlierConflictFlag) {
  prepare("another-device");
  auto local = sandbox.read_project(id);
  local.sync_conflict = true;
  sandbox.put_project(local);
  // Revision 9 from this very device would invite adoption, but the code is "busy", not
  // "revision_conflict". So the revision stays 5 and the earlier conflict flag survives.
  auto merged = merge_registry_publish_error(sandbox.app, local, {"Busy.", "busy", "", 9, shell::device_id()});
  ASSERT_TRUE(merged);
  EXPECT_TRUE(merged->sync_conflict);
  EXPECT_EQ(merged->revision, 5u);
  EXPECT_EQ(merged->registry_sync_error.value_or(""), "Busy. (busy)");
  // The returned record has to equal the one on disk, so callers can use it without reading again.
  EXPECT_EQ(sandbox.read_project(id), *merged);
}

// The publish starts at generation 1 and the edit raises it to 2 before the reply is merged. The
// merge takes over the revision but must keep the unpublished flag, or the edit would pass for
// published.
TEST(RegistryMergeTest, AReplyAfterANewerLocalChangeKeepsUnpublishedChanges) {
  ProjectSandbox sandbox;
  const std::string id = platform::new_uuid_v4();
  auto local = summary(id, "Sans.glyphs", 100);
  local.has_unpublished_changes = true;
  local.local_change_generation = 1;
  sandbox.put_project(local, std::string("{}"));
  // The registry answers a second after the request arrives.
  sandbox.service.script({{"path", kRegistry}, {"method", "POST"}, {"delay", 1.0}});
  // The thread writes this result, and the test reads it only after join, so it needs no lock.
  // Only done is read while the thread runs, hence the atomic.
  Result<std::uint64_t> published = Failure{"not run"};
  std::atomic<bool> done{false};
  std::thread publish([&] {
    published = publish_local_project_revision(sandbox.app, sandbox.main, id);
    done = true;
  });
  // Waits up to 200 times 10 ms, two seconds, for the request to arrive. Once it has, the publish
  // has taken its snapshot, so the edit below is certain to be newer.
  for (int i = 0; i < 200 && sandbox.service.requests(kRegistry, "POST").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(save_local_project_state(sandbox.app, id, R"({"edited":true})", std::nullopt), std::nullopt);
  EXPECT_FALSE(done) << "the state save must happen while the publish waits for its reply";
  publish.join();
  ASSERT_TRUE(published) << published.error();
  // The service had no record and the base was 0, so the first revision is max(0 + 1, 1) = 1.
  EXPECT_EQ(*published, 1u);
  auto stored = sandbox.read_project(id);
  EXPECT_EQ(stored.revision, 1u);
  EXPECT_EQ(stored.local_change_generation, 2u);
  EXPECT_TRUE(stored.has_unpublished_changes);
}

}  // namespace
}  // namespace tl::projects
