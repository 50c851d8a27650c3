// The local project store: the account's projects folder, the project
// metadata record kept as project.json, its reader and its two JSON forms,
// the listing, the metadata lock and the small helpers every project
// command shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/guarded.h"
#include "platform/result.h"
#include "shell/app.h"

namespace tl::projects {

namespace fs = std::filesystem;
using platform::Failure;
using platform::Result;

inline constexpr const char* kProjectFile = "project.json";
inline constexpr const char* kSourceFile = "source.font";
inline constexpr const char* kStateFile = "state.json";
inline constexpr const char* kPreviousStateFile = "state.previous.json";
inline constexpr const char* kPreviewsFolder = "Previews";

inline constexpr const char* kFolderNotCreated = "The local projects folder could not be created.";
inline constexpr const char* kProjectsUnreadable = "Local projects could not be read.";
inline constexpr const char* kMetadataLockUnavailable =
    "The local project metadata lock is unavailable.";
inline constexpr const char* kInvalidProjectId = "The local project identifier is invalid.";
inline constexpr const char* kProjectNotFound = "The local project was not found.";
inline constexpr const char* kMetadataInvalid = "The local project metadata is invalid.";

// One project's metadata (project.json). Keys of both JSON forms follow the
// order of the members.
struct LocalProjectSummary {
  std::string id;
  std::string name;
  std::string format;
  std::uint64_t size = 0;
  std::uint64_t updated_at = 0;
  std::uint64_t created_at = 0;
  std::uint32_t master_count = 0;
  std::optional<std::string> original_source_path;
  std::uint64_t revision = 0;
  bool has_unpublished_changes = false;
  std::uint64_t local_change_generation = 0;
  bool sync_conflict = false;
  std::optional<std::string> registry_sync_error;
  bool warning_dismissed = false;
  std::uint64_t warning_dismissed_revision = 0;

  bool operator==(const LocalProjectSummary&) const = default;
};

nlohmann::ordered_json local_project_json(const LocalProjectSummary& project);
// The pretty form of project.json; fails with the serialiser's text.
Result<std::string> pretty_project_text(const LocalProjectSummary& project);
// The compact form of one record, as commands and the registry exchange it.
std::string compact_project_text(const LocalProjectSummary& project);

// A record read from JSON text: one object without repeated keys; `id`,
// `name`, `format`, `size` and `updatedAt` required; numbers non-negative
// integers of their width; null only for the two optional texts. Unknown keys
// are ignored. Nothing when the record is invalid.
std::optional<LocalProjectSummary> read_local_project(std::string_view text);
// The same rules applied to a value that was already read strictly.
std::optional<LocalProjectSummary> local_project_from_json(const nlohmann::json& value);

// The signed-in account's projects folder, created on every call.
Result<fs::path> projects_directory(shell::App& app);

// Every valid project.json below the projects folder, newest first (stable).
Result<std::vector<LocalProjectSummary>> list_local_projects(shell::App& app);

// Writes the record's pretty form over project.json in its folder, which must
// exist. Takes no lock. Nothing on success, else the error sentence.
std::optional<std::string> write_local_project_metadata(shell::App& app,
                                                        const LocalProjectSummary& project);

// The project.json in the folder of `project_id`: missing (unreadable),
// invalid (also when it names another folder), or the record.
struct ProjectRead {
  enum class Status { missing, invalid, ok } status = Status::missing;
  std::optional<LocalProjectSummary> project;
};
ProjectRead read_project_in_folder(const fs::path& projects, const std::string& project_id);

// The project.json of the snapshot's project as it is on disk now, or a copy
// of the snapshot when it cannot be read.
LocalProjectSummary latest_local_project_metadata(shell::App& app,
                                                  const LocalProjectSummary& snapshot);

// The right to read, change and write back a project.json.
struct ProjectMetadataRight {};
using ProjectMetadataGuard = platform::Guarded<ProjectMetadataRight>::Lock;
// The held lock, or "The local project metadata lock is unavailable." once a
// holder left it by an exception.
Result<ProjectMetadataGuard> lock_project_metadata();

// Start-up care of every account's projects folder after a run that ended
// mid-write: removes temporary files of atomic_write's naming that nobody
// has written for `stale_after_seconds` (at any depth of the projects
// folders), and, for a project whose "source.font" length differs from the
// `size` of its metadata (a font save cut short between its metadata and its
// font), sets `size` to the font that is there and marks unpublished
// changes. Gives the number of files removed.
std::size_t tidy_project_folders(shell::App& app, std::uint64_t stale_after_seconds = 60);

// The display format of a font file name ("GLYPHS", "UFO ZIP", "OTF" …).
std::string project_format(std::string_view file_name);

// Masters counted without the engine: the Glyphs source's first fontMaster
// list, 1 for a UFO ZIP, 0 otherwise.
std::uint32_t basic_master_count(std::string_view file_name, std::string_view bytes);

// Small shared helpers.
bool ends_with_lowercase(std::string_view name, std::string_view suffix);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file_bytes(const fs::path& path);
// A project identifier given by a page or the service: a UUID in either
// case. Folders are named, and identifiers compared and stored, only in the
// canonical lower-case form, so that one project never has two folders.
bool is_project_id(const std::string& text);
std::optional<std::string> canonical_project_id(const std::string& text);

}  // namespace tl::projects
