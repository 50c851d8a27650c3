/*
 * Reads a project's font source file whole, hashes it, and hands back its bytes only when the
 * caller's known hash differs, so repeated calls on an unchanged file stay small.
 * live_sync_snapshot takes the path from the project's record, while choose_live_sync_source takes
 * it from a file dialog and then stores it in that record. Both rely on
 * live_sync_snapshot_for_path for the checks and the reading.
 */
#include "projects/live_sync.h"

#include <system_error>

#include "engine/bytes.h"
#include "engine/intake.h"
#include "engine/whole_file.h"
#include "projects/store.h"
#include "shell/files.h"
#include "shell/utf8.h"

namespace tl::projects {
namespace {

// A status error yields a file type that is not regular, so it ends as false, not as an exception.
// Links are followed. "A.GLYPHS" passes, but a file named just ".glyphs" does not, because its
// extension is empty.
bool names_glyphs_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(path, ec))) return false;
  return shell::ascii_lowercase(path.extension().native()) == ".glyphs";
}

std::string snapshot_name(const fs::path& path) {
  const std::string name = path.filename().native();
  return !name.empty() && shell::valid_utf8(name) ? name : "font.glyphs";
}

// The project's record as Live Sync reads it, with Live Sync's sentences.
Result<LocalProjectSummary> read_live_sync_project(const fs::path& projects,
                                                   const std::string& project_id) {
  ProjectRead read = read_project_in_folder(projects, project_id);
  if (read.status == ProjectRead::Status::missing) return Failure{kProjectNotFound};
  if (read.status == ProjectRead::Status::invalid) return Failure{kLiveSyncMetadataInvalid};
  return std::move(*read.project);
}

}  // namespace

nlohmann::ordered_json live_sync_snapshot_json(const LiveSyncSnapshot& snapshot) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["signature"] = snapshot.signature;
  value["name"] = snapshot.name;
  // The member is present either way; null tells the reader that the content it knows is still
  // current.
  if (snapshot.base64)
    value["base64"] = *snapshot.base64;
  else
    value["base64"] = nullptr;
  value["sourcePath"] = snapshot.source_path;
  return value;
}

Result<LiveSyncSnapshot> live_sync_snapshot_for_path(
    const fs::path& path, const std::optional<std::string>& known_signature) {
  if (!names_glyphs_file(path)) return Failure{kLiveSyncNotAccessible};
  engine::WholeFile file = engine::read_whole_file(path, kLiveSyncSourceLimit);
  if (file.status == engine::WholeFile::Status::too_large) return Failure{kLiveSyncTooLarge};
  if (file.status != engine::WholeFile::Status::ok) return Failure{kLiveSyncUnreadable};
  // The file may have grown between its size check and the end of the read.
  if (file.bytes.size() > kLiveSyncSourceLimit) return Failure{kLiveSyncTooLarge};

  LiveSyncSnapshot snapshot;
  snapshot.signature = engine::sha256_hex(file.bytes);
  snapshot.name = snapshot_name(path);
  // Without a known signature the content is included. At the size limit, 115343360 bytes become
  // about 153.8 million base64 characters, which a match avoids.
  if (!known_signature || *known_signature != snapshot.signature)
    snapshot.base64 = engine::encode_base64(file.bytes);
  snapshot.source_path = shell::utf8_lossy(path.native());
  return snapshot;
}

Result<LiveSyncSnapshot> live_sync_snapshot(shell::App& app, const std::string& project_id,
                                            const std::optional<std::string>& known_signature) {
  // Checked before the id is used to find the project's folder.
  if (!is_project_id(project_id)) return Failure{kInvalidProjectId};
  auto projects = projects_directory(app);
  if (!projects) return Failure{projects.error()};
  auto project = read_live_sync_project(*projects, project_id);
  if (!project) return Failure{project.error()};
  if (!project->original_source_path || project->original_source_path->empty())
    return Failure{kLiveSyncNeedsSource};
  return live_sync_snapshot_for_path(*project->original_source_path, known_signature);
}

Result<std::optional<LiveSyncSnapshot>> choose_live_sync_source(shell::App& app,
                                                                const std::string& project_id) {
  if (!is_project_id(project_id)) return Failure{kInvalidProjectId};
  platform::FileDialogRequest request{kLiveSyncChooseTitle, std::nullopt,
                                      {kLiveSyncFilterLabel, {"glyphs"}}};
  auto chosen = engine::file_dialogs(app)->open_file(request);
  if (!chosen) return std::optional<LiveSyncSnapshot>();

  // Taken before the lock and before any write: an unusable file leaves the record untouched, and
  // reading a large one does not hold up other metadata writers. With no known signature, the
  // content is included.
  auto snapshot = live_sync_snapshot_for_path(*chosen, std::nullopt);
  if (!snapshot) return Failure{snapshot.error()};

  auto projects = projects_directory(app);
  if (!projects) return Failure{projects.error()};
  // Held from the read to the write, so the record saved below is the current one with only its
  // source path changed, and no update made under the same lock is lost.
  auto guard = lock_project_metadata();
  if (!guard) return Failure{guard.error()};
  auto project = read_live_sync_project(*projects, project_id);
  if (!project) return Failure{project.error()};
  project->original_source_path = shell::utf8_lossy(chosen->native());
  auto text = pretty_project_text(*project);
  if (!text || shell::write_file_atomically(*projects / project_id / kProjectFile, *text))
    return Failure{kLiveSyncNotSaved};
  return std::optional<LiveSyncSnapshot>(std::move(*snapshot));
}

}  // namespace tl::projects
