// The account's load history: the most recent font loaded for each project,
// kept by the service ("desktop-app/load-history.php"), with the older local
// file that is uploaded once and then removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "platform/webview.h"
#include "projects/store.h"
#include "shell/app.h"

namespace tl::projects {

inline constexpr const char* kLoadHistoryPath = "desktop-app/load-history.php";
inline constexpr const char* kLoadHistoryFile = "load-history.json";
inline constexpr const char* kAccountFolderUnavailable = "The account storage folder is unavailable.";
inline constexpr const char* kLoadHistoryUnreadable = "Load history could not be read.";
inline constexpr const char* kLoadHistoryInvalid = "Load history is invalid.";
inline constexpr const char* kMasterCountNotRepaired = "The project metadata could not be repaired.";

struct LoadHistoryEntry {
  std::string id;
  std::string project_id;
  std::string name;
  std::string format;
  std::uint32_t master_count = 0;
  std::uint64_t loaded_at = 0;
  bool project_exists = false;

  bool operator==(const LoadHistoryEntry&) const = default;
};

// The command's form: keys id, projectId, name, format, masterCount,
// loadedAt, projectExists in that order.
nlohmann::ordered_json load_history_json(const std::vector<LoadHistoryEntry>& entries);
// The upload body {"entries": […]}: compact, every object's keys sorted.
std::string load_history_upload_body(const std::vector<LoadHistoryEntry>& entries);
// A JSON array of entries; the reader's error text when it is not one.
platform::Result<std::vector<LoadHistoryEntry>> read_load_history_entries(const nlohmann::json& array);

// Newest first, equal times by id descending (stable), then the first
// entry of each project only.
std::vector<LoadHistoryEntry> deduplicate_load_history(std::vector<LoadHistoryEntry> entries);

// "load-history.json" beside the projects folder.
platform::Result<fs::path> load_history_path(shell::App& app);
// The older file's entries (none when it does not exist).
platform::Result<std::vector<LoadHistoryEntry>> read_load_history(shell::App& app);

// Uploads `entries` (POST; a plain GET when empty) and answers the service's
// list. Every failure sentence carries a diagnostic identifier.
platform::Result<std::vector<LoadHistoryEntry>> sync_remote_load_history(
    shell::App& app, const platform::WindowPtr& window, const std::vector<LoadHistoryEntry>& entries);

// The master count of a project whose stored count is 0: the quick count,
// else the engine's instances of a compiled font, else 1.
std::uint32_t detected_project_master_count(shell::App& app, const LocalProjectSummary& project);

// The command: local projects merged in (counts repaired), uploaded, the
// older file removed, `projectExists` from this computer's folders.
platform::Result<std::vector<LoadHistoryEntry>> list_load_history(shell::App& app,
                                                                  const platform::WindowPtr& window);

}  // namespace tl::projects
