// The client of the service's project registry
// ("desktop-app/project-registry.php"): its wire records, publish and list,
// and the two rules that fold a publish reply into a project.json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "platform/webview.h"
#include "projects/store.h"
#include "shell/app.h"

namespace tl::projects {

inline constexpr const char* kRegistryPath = "desktop-app/project-registry.php";
inline constexpr const char* kRegistryClientFailed =
    "Could not initialize the project registry connection.";
inline constexpr const char* kRegistryUnreachable = "The project registry could not be reached.";
inline constexpr const char* kRegistryInvalidResponse =
    "The project registry returned an invalid response.";
inline constexpr const char* kRegistryNotUpdated = "The project registry could not be updated.";
inline constexpr const char* kRegistryNotLoaded = "The project registry could not be loaded.";
inline constexpr const char* kRevisionConflict = "revision_conflict";

struct ProjectRegistryPublishRequest {
  bool advance = false;
  std::uint64_t base_revision = 0;
  bool claim_existing = false;
  std::string device_id;
  std::string format;
  std::string name;
  std::string project_id;
};

// A 2xx reply to a publish.
struct ProjectRegistryUpdate {
  std::uint64_t revision = 0;
  std::uint64_t content_updated_at = 0;
};

// Any other reply, or a failure on this side (then only `error` is set).
struct ProjectRegistryServiceError {
  std::string error;
  std::string code;
  std::string diagnostic;
  std::uint64_t current_revision = 0;
  std::string latest_device_id;
};

// One registry record.
struct RemoteProjectSummary {
  std::string id;
  std::string name;
  std::string format;
  std::uint64_t revision = 0;
  std::uint64_t content_updated_at = 0;
  std::string latest_device_id;
  std::uint64_t created_at = 0;
  std::uint64_t updated_at = 0;
  bool deleted = false;

  bool operator==(const RemoteProjectSummary&) const = default;
};

using PublishOutcome = std::variant<ProjectRegistryUpdate, ProjectRegistryServiceError>;

// The POST body: compact, keys sorted.
std::string publish_request_body(const ProjectRegistryPublishRequest& request);
ProjectRegistryPublishRequest publish_request_for(const LocalProjectSummary& snapshot,
                                                  const std::string& device_id, bool advance,
                                                  bool claim_existing);
// The DELETE body {"projectId": …}.
std::string delete_request_body(const std::string& project_id);

// Lenient readers: unknown keys ignored, optional keys defaulted, a missing
// required key or a listed key of the wrong type makes the reply invalid.
std::optional<ProjectRegistryUpdate> read_registry_update(const std::string& body);
std::optional<ProjectRegistryServiceError> read_registry_error(const std::string& body);
std::optional<std::vector<RemoteProjectSummary>> read_registry_list(const std::string& body);
// The same list reader on a value already parsed, and the JSON reader's own
// error text when the body is not JSON or not the reply.
platform::Result<std::vector<RemoteProjectSummary>> parse_registry_list(const std::string& body);

// "{error} ({code}) [{diagnostic}]", each part only when present.
std::string registry_error_text(const ProjectRegistryServiceError& error);

// The registry requests: a new client each, the desktop headers, no
// time-out, no redirects followed. `window` gives the session cookies.
PublishOutcome publish_project_to_registry(shell::App& app, const platform::WindowPtr& window,
                                           const LocalProjectSummary& snapshot,
                                           const std::string& device_id, bool advance,
                                           bool claim_existing);
platform::Result<std::vector<RemoteProjectSummary>> remote_project_registry(
    shell::App& app, const platform::WindowPtr& window);

// The registry's DELETE of one project: nothing when the service took it
// off the active list (a 2xx reply), else the sentence to answer.
std::optional<std::string> remove_project_from_registry(shell::App& app,
                                                        const platform::WindowPtr& window,
                                                        const std::string& project_id,
                                                        const std::string& refused_sentence);

// Folds a publish reply into the project's project.json under the metadata
// lock and answers the merged record.
platform::Result<LocalProjectSummary> merge_registry_publish_success(
    shell::App& app, const LocalProjectSummary& snapshot, std::uint64_t revision);
platform::Result<LocalProjectSummary> merge_registry_publish_error(
    shell::App& app, const LocalProjectSummary& snapshot, const ProjectRegistryServiceError& error);

// Publishes and merges the outcome. On an error reply `refusal` receives the
// service's error (so callers can answer or trace its text).
platform::Result<LocalProjectSummary> publish_and_merge(
    shell::App& app, const platform::WindowPtr& window, const LocalProjectSummary& snapshot,
    bool advance, bool claim_existing, std::optional<ProjectRegistryServiceError>* refusal,
    std::optional<ProjectRegistryUpdate>* update = nullptr);

// One line "PROJECT REGISTRY TRACE · phase=<phase> · …" on standard error.
void registry_trace(const std::string& rest);

}  // namespace tl::projects
