// Live Sync, native side: snapshots of a project's Glyphs source file (its
// SHA-256 and, when it changed, its bytes) and the choice of that file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "shell/app.h"

namespace tl::projects {

inline constexpr const char* kLiveSyncChooseTitle = "Choose Live Sync source";
inline constexpr const char* kLiveSyncFilterLabel = "Glyphs source";
inline constexpr const char* kLiveSyncNeedsSource =
    "Choose the original .glyphs file to enable Live Sync.";
inline constexpr const char* kLiveSyncNotAccessible =
    "Live Sync requires an accessible .glyphs source file.";
inline constexpr const char* kLiveSyncUnreadable = "The Live Sync source could not be read.";
inline constexpr const char* kLiveSyncTooLarge = "The Live Sync source is too large.";
inline constexpr const char* kLiveSyncNotSaved = "The Live Sync source could not be saved.";
inline constexpr const char* kLiveSyncMetadataInvalid = "Project metadata is invalid.";

// The largest source file a snapshot takes (110 MiB, itself accepted).
inline constexpr std::uint64_t kLiveSyncSourceLimit = 115343360;

// One look at the source file.
struct LiveSyncSnapshot {
  std::string signature;              // SHA-256, lower-case hexadecimal
  std::string name;                   // the file name, else "font.glyphs"
  std::optional<std::string> base64;  // nothing when the known signature matched
  std::string source_path;            // the full path as text
};

// {signature, name, base64, sourcePath}, in that order.
nlohmann::ordered_json live_sync_snapshot_json(const LiveSyncSnapshot& snapshot);

// The snapshot of a .glyphs file (extension in any case). `base64` is left
// out when `known_signature` equals the file's signature.
platform::Result<LiveSyncSnapshot> live_sync_snapshot_for_path(
    const std::filesystem::path& path, const std::optional<std::string>& known_signature);

// The snapshot of the project's stored source (its originalSourcePath). Reads
// project.json without the metadata lock: writers replace it atomically.
platform::Result<LiveSyncSnapshot> live_sync_snapshot(shell::App& app,
                                                      const std::string& project_id,
                                                      const std::optional<std::string>& known_signature);

// Asks for the source file, takes its snapshot and stores its path as the
// project's originalSourcePath. Nothing when the dialog is dismissed.
platform::Result<std::optional<LiveSyncSnapshot>> choose_live_sync_source(
    shell::App& app, const std::string& project_id);

}  // namespace tl::projects
