#include "backup/register.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <sodium.h>

#include "backup/archive.h"
#include "backup/container.h"
#include "backup/key_service.h"
#include "backup/wipe.h"
#include "engine/bytes.h"
#include "engine/intake.h"
#include "engine/temp_folder.h"
#include "platform/random.h"
#include "projects/store.h"
#include "session/resume.h"
#include "shell/files.h"

namespace tl::backup {

namespace {

namespace fs = std::filesystem;
using platform::Failure;
using platform::Result;

inline constexpr const char* kExportSignIn = "Sign in again before exporting a project backup.";
inline constexpr const char* kNothingToExport = "There are no local projects to export.";
inline constexpr const char* kRandomUnavailable = "Secure backup randomness is unavailable.";
inline constexpr const char* kCancelled = "cancelled";

// Removes a file when the scope ends; failures are ignored.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

platform::FileDialogRequest backup_dialog(const char* title, std::optional<std::string> name) {
  platform::FileDialogRequest request;
  request.title = title;
  request.proposed_name = std::move(name);
  request.filter = {"Tessolume project backup", {"tlbackup"}};
  return request;
}

}  // namespace

Result<BackupOperationResult> export_project_backup(shell::App& app,
                                                    const platform::WindowPtr& window) {
  std::string secret;
  CipherKey key{};
  BackupKeyResponse reply;
  WipeOnExit wipe;
  wipe.add(secret);
  wipe.add(key);
  wipe.add(reply.key);

  try {
    if (!session::resume_session(app, window).online_authenticated) return Failure{kExportSignIn};
  } catch (const shell::CommandError& e) {
    return Failure{e.what()};
  }
  auto listed = projects::list_local_projects(app);
  if (!listed) return Failure{listed.error()};
  auto folder = projects::projects_directory(app);
  // A project without its source font cannot be imported again, so it is
  // left out of the backup and its count.
  std::vector<projects::LocalProjectSummary> list;
  for (auto& project : *listed) {
    std::error_code ec;
    if (folder && fs::is_regular_file(*folder / project.id / projects::kSourceFile, ec))
      list.push_back(std::move(project));
  }
  if (list.empty()) return Failure{kNothingToExport};

  auto key_reply = account_backup_key(app, window);
  if (!key_reply) return Failure{key_reply.error()};
  reply = std::move(*key_reply);
  wipe.add(key_reply->key);
  auto decoded = engine::decode_base64(reply.key);
  if (decoded) {
    secret = std::move(*decoded);
    wipe.add(*decoded);
  }
  if (!decoded || secret.size() != 32) return Failure{kBackupKeyInvalid};

  auto chosen = engine::file_dialogs(app)->save_file(
      backup_dialog("Export all Tessolume projects", "Tessolume-projects.tlbackup"));
  if (!chosen) return Failure{kCancelled};

  BackupManifest manifest;
  manifest.format_version = 2;
  manifest.bundle_id = platform::new_uuid_v4();
  auto temp = engine::private_temp_dir(app);
  if (!temp) return Failure{temp.error()};
  const fs::path archive = *temp / ("tessolume-backup-" + manifest.bundle_id + ".zip");
  manifest.created_at = shell::unix_now();
  manifest.owner = reply.owner;
  manifest.email = reply.email;
  manifest.projects = list;

  folder = projects::projects_directory(app);
  if (!folder) return Failure{folder.error()};

  RemoveOnExit remove_archive{archive};
  if (auto error = create_project_zip(*folder, list, manifest, archive)) return Failure{*error};

  std::string salt, prefix;
  try {
    salt = platform::random_bytes(32);
    prefix = platform::random_bytes(16);
  } catch (const std::exception&) {
    return Failure{kRandomUnavailable};
  }
  auto derived = derive_backup_key(secret, salt);
  if (!derived) return Failure{derived.error()};
  key = *derived;
  sodium_memzero(derived->data(), derived->size());

  BackupHeader header;
  header.format_version = 2;
  header.bundle_id = manifest.bundle_id;
  header.owner = reply.owner;
  header.salt = engine::encode_base64(salt);
  header.nonce_prefix = engine::encode_base64(prefix);
  header.chunk_size = kBlockSize;
  if (auto error = seal_backup_replacing(archive, *chosen, header, key, prefix)) return Failure{*error};

  BackupOperationResult result;
  result.message = std::to_string(list.size()) + " projects exported securely.";
  result.project_count = list.size();
  result.path = chosen->string();
  return result;
}

void register_commands(shell::CommandTable& table) {
  table.add_async("export_project_backup", [](shell::CommandContext& c) -> nlohmann::ordered_json {
    auto result = export_project_backup(c.app, c.window);
    if (!result) throw shell::CommandError(result.error());
    return backup_operation_json(*result);
  });
}

}  // namespace tl::backup
