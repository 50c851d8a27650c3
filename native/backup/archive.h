// The project archive: the plain ZIP inside a backup. "manifest.json" first,
// then per project its project.json, source.font and state.json and its
// cached previews; JSON documents made portable, every entry Deflate, mode
// 0644, dated 1980-01-01 00:00:00.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "projects/store.h"

namespace tl::backup {

struct BackupManifest {
  std::uint8_t format_version = 2;
  std::string bundle_id;
  std::string owner;
  std::string email;
  std::uint64_t created_at = 0;
  std::vector<projects::LocalProjectSummary> projects;
};

// Keys in their fixed order: formatVersion, bundleId, owner, email,
// createdAt, projects.
nlohmann::ordered_json backup_manifest_json(const BackupManifest& manifest);
// The manifest of `text`: the six members of their types (projects as
// LocalProjectSummary records), unknown members ignored, no member given
// twice at any depth. Nothing otherwise.
std::optional<BackupManifest> read_backup_manifest(std::string_view text);

// Limits that export shares with import, so that an export never succeeds
// with a backup that import refuses.
inline constexpr std::uint64_t kMaxJsonEntry = 52428800;     // project.json, state.json
inline constexpr std::uint64_t kMaxFontEntry = 115343360;    // source.font, a preview
inline constexpr std::uint64_t kMaxProjectEntries = 2147483648ULL;  // all but the manifest

// The sum of project entry sizes after adding `size`, or nothing when it
// exceeds kMaxProjectEntries (an overflow counts as exceeding it).
std::optional<std::uint64_t> add_entry_size(std::uint64_t total, std::uint64_t size);

// Writes the archive at `archive` (created or truncated). Nothing on
// success, else the sentence; a partly written file is left for the caller.
std::optional<std::string> create_project_zip(const std::filesystem::path& projects_folder,
                                              const std::vector<projects::LocalProjectSummary>& list,
                                              const BackupManifest& manifest,
                                              const std::filesystem::path& archive);

// The qualifying previews of a project folder's "Previews", sorted by the
// bytes of their names: regular files (not links) with valid UTF-8 names
// that are preview cache names, at most kMaxFontEntry bytes.
std::vector<std::string> qualifying_previews(const std::filesystem::path& previews);

inline constexpr const char* kArchiveNotCreated = "The temporary backup archive could not be created.";
inline constexpr const char* kManifestInvalid = "The backup manifest is invalid.";
inline constexpr const char* kManifestNotWritten = "The backup manifest could not be written.";
inline constexpr const char* kProjectNotAdded = "A project could not be added to the backup.";
inline constexpr const char* kProjectFileNotRead = "A project file could not be read.";
inline constexpr const char* kProjectJsonInvalid = "A project JSON file is invalid.";
inline constexpr const char* kProjectFileNotArchived = "A project file could not be archived.";
inline constexpr const char* kPreviewNotAdded = "A project preview could not be added to the backup.";
inline constexpr const char* kPreviewNotRead = "A project preview could not be read.";
inline constexpr const char* kPreviewNotArchived = "A project preview could not be archived.";
inline constexpr const char* kArchiveNotFinalized = "The project archive could not be finalized.";
inline constexpr const char* kProjectFileTooLarge = "A project file is too large for a backup.";
inline constexpr const char* kProjectsTooLarge = "The projects are too large for one backup.";

}  // namespace tl::backup
