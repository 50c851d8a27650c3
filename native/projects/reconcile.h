// Reconciliation of the local projects with the registry, the account's
// workspace list, the revision publish and project deletion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "platform/webview.h"
#include "projects/registry.h"
#include "projects/store.h"
#include "shell/app.h"

namespace tl::projects {

inline constexpr const char* kProjectNotRemoved =
    "The project could not be removed from the active list.";
inline constexpr const char* kProjectNotDeleted = "The local project could not be deleted.";

// One row of the projects page.
struct WorkspaceProjectSummary {
  std::string id;
  std::string name;
  std::string format;
  std::uint64_t size = 0;
  std::uint64_t updated_at = 0;
  std::uint64_t created_at = 0;
  std::uint32_t master_count = 0;
  bool loaded = false;
  bool update_available = false;
  bool sync_conflict = false;
  std::uint64_t revision = 0;
  std::uint64_t remote_revision = 0;
  bool deleted = false;
  bool warning_dismissed = false;
  std::uint64_t warning_dismissed_revision = 0;

  bool operator==(const WorkspaceProjectSummary&) const = default;
};

nlohmann::ordered_json workspace_json(const std::vector<WorkspaceProjectSummary>& rows);

struct ReconciledProjects {
  std::vector<LocalProjectSummary> local;
  std::vector<RemoteProjectSummary> remote;
};

// Makes the registry know every local project and the local metadata know
// the registry's revisions. `window` gives the session cookies.
platform::Result<ReconciledProjects> reconcile_project_registry(shell::App& app,
                                                                const platform::WindowPtr& window);

// Registry rows first (with their local twins), then local-only rows,
// newest first (stable).
std::vector<WorkspaceProjectSummary> workspace_rows(const std::vector<LocalProjectSummary>& local,
                                                    const std::vector<RemoteProjectSummary>& remote);

// Reconciles, falling back to the local projects alone.
platform::Result<std::vector<WorkspaceProjectSummary>> list_account_projects(
    shell::App& app, const platform::WindowPtr& window);

// Publishes one project and answers its revision after the merge.
platform::Result<std::uint64_t> publish_local_project_revision(shell::App& app,
                                                               const platform::WindowPtr& window,
                                                               const std::string& project_id);

// Takes the project off the registry's active list, then removes its folder.
std::optional<std::string> delete_local_project(shell::App& app, const platform::WindowPtr& window,
                                                const std::string& project_id);

}  // namespace tl::projects
