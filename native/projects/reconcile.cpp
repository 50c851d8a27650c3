/*
 * Brings the local projects and the service's registry into agreement and builds the rows of the
 * projects page from both. Reconciliation loads the two lists, publishes the local projects that
 * need it, and records each accepted publish in its own copy of the registry list, so that list is
 * not fetched again. The rows join both lists by project id, and the local list alone serves when
 * reconciliation fails. Publishing or deleting a single project asks the registry first and
 * changes local data afterwards.
 */
#include "projects/reconcile.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "shell/keychain.h"

namespace tl::projects {

using platform::Failure;
using platform::Result;

namespace {

// Takes over the registry's revision for a project never published from here.
Result<LocalProjectSummary> adopt_registry_revision(shell::App& app, const LocalProjectSummary& local,
                                                    std::uint64_t revision) {
  // The guard lives until the function returns, so the metadata is fetched, changed and written
  // under one lock. The revision goes onto the latest metadata and not onto the caller's possibly
  // older copy.
  auto guard = lock_project_metadata();
  if (!guard) return Failure{guard.error()};
  LocalProjectSummary current = latest_local_project_metadata(app, local);
  current.revision = revision;
  if (auto error = write_local_project_metadata(app, current)) return Failure{*error};
  return current;
}

// The registry list after an accepted publish of `merged`.
void note_publish(std::vector<RemoteProjectSummary>& remote, std::map<std::string, std::size_t>& index,
                  const LocalProjectSummary& merged, const ProjectRegistryUpdate& update,
                  const std::string& device) {
  auto found = index.find(merged.id);
  if (found != index.end()) {
    RemoteProjectSummary& record = remote[found->second];
    // The listed revision never steps back: with 6 in the list and 5 in the answer, 6 stays.
    record.revision = std::max(record.revision, update.revision);
    record.content_updated_at = update.content_updated_at;
    record.latest_device_id = device;
    record.updated_at = merged.updated_at;
    record.deleted = false;
    return;
  }
  RemoteProjectSummary record;
  record.id = merged.id;
  record.name = merged.name;
  record.format = merged.format;
  record.latest_device_id = device;
  record.revision = update.revision;
  record.content_updated_at = update.content_updated_at;
  record.created_at = merged.created_at;
  record.updated_at = merged.updated_at;
  // The size before the push is the position the new record is about to take, so this line must
  // come before push_back.
  index[record.id] = remote.size();
  remote.push_back(std::move(record));
}

// Fills only what the local metadata knows. The remote revision stays 0, and the update and
// deleted flags stay false, until workspace_rows sets them from a registry record.
WorkspaceProjectSummary local_row(const LocalProjectSummary& local) {
  WorkspaceProjectSummary row;
  row.id = local.id;
  row.name = local.name;
  row.format = local.format;
  row.size = local.size;
  row.updated_at = local.updated_at;
  row.created_at = local.created_at;
  row.master_count = local.master_count;
  row.loaded = true;
  row.sync_conflict = local.sync_conflict;
  row.revision = local.revision;
  row.warning_dismissed = local.warning_dismissed;
  row.warning_dismissed_revision = local.warning_dismissed_revision;
  return row;
}

}  // namespace

// An ordered_json object keeps insertion order, so the order of these assignments is the order of
// the keys in the output.
nlohmann::ordered_json workspace_json(const std::vector<WorkspaceProjectSummary>& rows) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& r : rows) {
    nlohmann::ordered_json o;
    o["id"] = r.id;
    o["name"] = r.name;
    o["format"] = r.format;
    o["size"] = r.size;
    o["updatedAt"] = r.updated_at;
    o["createdAt"] = r.created_at;
    o["masterCount"] = r.master_count;
    o["loaded"] = r.loaded;
    o["updateAvailable"] = r.update_available;
    o["syncConflict"] = r.sync_conflict;
    o["revision"] = r.revision;
    o["remoteRevision"] = r.remote_revision;
    o["deleted"] = r.deleted;
    o["warningDismissed"] = r.warning_dismissed;
    o["warningDismissedRevision"] = r.warning_dismissed_revision;
    array.push_back(std::move(o));
  }
  return array;
}

// A failure to load either list, or to write a project's metadata, ends the whole run with that
// error; projects handled earlier keep what was already written. A refused publish does not end
// it.
Result<ReconciledProjects> reconcile_project_registry(shell::App& app,
                                                      const platform::WindowPtr& window) {
  auto local = list_local_projects(app);
  if (!local) return Failure{local.error()};
  auto remote = remote_project_registry(app, window);
  if (!remote) return Failure{remote.error()};
  ReconciledProjects result{std::move(*local), std::move(*remote)};

  // Of one identifier listed twice, the later record is the one matched.
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < result.remote.size(); ++i) index[result.remote[i].id] = i;
  const std::string device = shell::device_id();

  for (auto& project : result.local) {
    auto found = index.find(project.id);
    // This runs before the publish decision because it changes the project's revision. A project
    // at 0 without unpublished changes whose record stands at 4 takes over 4, and is then skipped
    // below unless the record is deleted.
    if (found != index.end() && project.revision == 0 && !project.has_unpublished_changes) {
      auto adopted = adopt_registry_revision(app, project, result.remote[found->second].revision);
      if (!adopted) return Failure{adopted.error()};
      project = std::move(*adopted);
    }
    // Four cases follow. A project without a record publishes with both flags true; one with a
    // record and unpublished changes advances without claiming; an unchanged one whose record is
    // deleted publishes with both flags false; an unchanged one with a live record has nothing to
    // send.
    bool advance = true;
    bool claim_existing = true;
    if (found != index.end()) {
      const RemoteProjectSummary& record = result.remote[found->second];
      if (project.has_unpublished_changes) {
        claim_existing = false;
      } else if (record.deleted) {
        advance = false;
        claim_existing = false;
      } else {
        continue;
      }
    }
    auto outcome = publish_project_to_registry(app, window, project, device, advance, claim_existing);
    if (auto* update = std::get_if<ProjectRegistryUpdate>(&outcome)) {
      auto merged = merge_registry_publish_success(app, project, update->revision);
      if (!merged) return Failure{merged.error()};
      project = std::move(*merged);
      // The project already holds the merged metadata here, which is what the list takes over. The
      // call may grow result.remote, so no reference into that vector may be kept across it.
      note_publish(result.remote, index, project, *update, device);
    } else {
      // A refusal, which includes a request that got no reply, is stored in the project's metadata
      // and the loop goes on to the next project.
      const auto& refusal = std::get<ProjectRegistryServiceError>(outcome);
      auto merged = merge_registry_publish_error(app, project, refusal);
      if (!merged) return Failure{merged.error()};
      project = std::move(*merged);
      registry_trace("reconcile · project=" + project.id + " · error=" + refusal.error);
    }
  }
  return result;
}

// Registry records give one row each, deleted ones included, with the flag passed on to the page.
// The twins map points into `local`, which must stay unchanged while the rows are built.
std::vector<WorkspaceProjectSummary> workspace_rows(const std::vector<LocalProjectSummary>& local,
                                                    const std::vector<RemoteProjectSummary>& remote) {
  std::map<std::string, const LocalProjectSummary*> twins;
  for (const auto& project : local) twins.emplace(project.id, &project);
  std::set<std::string> registered;
  std::vector<WorkspaceProjectSummary> rows;
  for (const auto& record : remote) {
    registered.insert(record.id);
    auto twin = twins.find(record.id);
    WorkspaceProjectSummary row;
    if (twin != twins.end()) {
      const LocalProjectSummary& project = *twin->second;
      row = local_row(project);
      // With the record at 5 and the project at 3, an unchanged project is offered the update,
      // while one with unpublished changes is marked as a conflict. When the record is not newer,
      // the conflict flag from the metadata stands.
      if (record.revision > project.revision) {
        row.update_available = !project.has_unpublished_changes;
        row.sync_conflict = project.sync_conflict || project.has_unpublished_changes;
      }
    } else {
      // A project known only to the registry stays unloaded, with size, master count and local
      // revision at 0. Its format is worked out from the name, not taken from the record.
      row.id = record.id;
      row.name = record.name;
      row.format = project_format(record.name);
      row.updated_at = record.updated_at;
      row.created_at = record.created_at;
    }
    row.remote_revision = record.revision;
    row.deleted = record.deleted;
    rows.push_back(std::move(row));
  }
  for (const auto& project : local)
    if (!registered.count(project.id)) rows.push_back(local_row(project));
  // Rows with equal times keep their order, so registry rows stay ahead of local-only ones.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
  return rows;
}

Result<std::vector<WorkspaceProjectSummary>> list_account_projects(shell::App& app,
                                                                   const platform::WindowPtr& window) {
  auto reconciled = reconcile_project_registry(app, window);
  if (reconciled) return workspace_rows(reconciled->local, reconciled->remote);
  registry_trace("list-fallback · error=" + reconciled.error());
  // The local list is read again, since the failed run hands back only its error although it may
  // already have changed some metadata.
  auto local = list_local_projects(app);
  if (!local) return Failure{local.error()};
  return workspace_rows(*local, {});
}

Result<std::uint64_t> publish_local_project_revision(shell::App& app,
                                                     const platform::WindowPtr& window,
                                                     const std::string& given_id) {
  const auto canonical = canonical_project_id(given_id);
  if (!canonical) return Failure{kInvalidProjectId};
  const std::string& project_id = *canonical;
  auto projects = projects_directory(app);
  if (!projects) return Failure{projects.error()};
  auto read = read_project_in_folder(*projects, project_id);
  if (read.status == ProjectRead::Status::missing) return Failure{kProjectNotFound};
  if (!read.project) return Failure{kMetadataInvalid};
  const LocalProjectSummary& project = *read.project;
  // A new revision is asked for only when there are unpublished changes or the project still
  // stands at 0.
  const bool advance = project.has_unpublished_changes || project.revision == 0;
  std::optional<ProjectRegistryServiceError> refusal;
  auto merged = publish_and_merge(app, window, project, advance, true, &refusal);
  if (!merged) return Failure{merged.error()};
  // A refusal is no failure of the merge: it has already been written to the metadata, and
  // `merged` holds a value. It must be checked apart, or the caller would get a revision as if the
  // publish had been accepted.
  if (refusal) return Failure{refusal->error};
  return merged->revision;
}

std::optional<std::string> delete_local_project(shell::App& app, const platform::WindowPtr& window,
                                                const std::string& given_id) {
  const auto canonical = canonical_project_id(given_id);
  if (!canonical) return kInvalidProjectId;
  const std::string& project_id = *canonical;
  // The registry comes first, so when it refuses or cannot be reached the local folder is left
  // untouched.
  if (auto refused = remove_project_from_registry(app, window, project_id, kProjectNotRemoved))
    return refused;
  auto projects = projects_directory(app);
  if (!projects) return projects.error();
  const fs::path folder = *projects / project_id;
  std::error_code ec;
  // A folder that is not there counts as deleted, so a project known only to the registry can be
  // removed as well.
  if (!fs::exists(folder, ec)) return std::nullopt;
  fs::remove_all(folder, ec);
  if (ec) return kProjectNotDeleted;
  return std::nullopt;
}

}  // namespace tl::projects
