/*
 * Packs the local projects into one sealed backup file, restores them from such a file, and
 * registers both actions as page commands. Export gathers the projects, fetches the account
 * secret, zips the files into a private temporary folder and seals the zip under a key derived
 * from the secret and a new salt. Import decrypts to a temporary zip, checks the manifest and
 * every entry, unpacks into a staging folder and swaps project folders in by rename. Scope guards
 * remove the temporary zip and the staging folder on failure too.
 */
#include "backup/register.h"

#include <fcntl.h>
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <sodium.h>

#include "backup/archive.h"
#include "backup/container.h"
#include "backup/import_rules.h"
#include "backup/key_service.h"
#include "backup/wipe.h"
#include "engine/bytes.h"
#include "engine/intake.h"
#include "engine/temp_folder.h"
#include "platform/random.h"
#include "projects/reconcile.h"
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
  // secret, key and reply are declared before wipe because locals are destroyed in reverse order:
  // the wiper's destructor has to run while these buffers still exist.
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
  // Exactly 32 decoded bytes are accepted, which is 44 characters of padded Base64; a 31-byte
  // secret is refused like undecodable text. A bad key thus ends the export before a file is asked
  // for.
  if (!decoded || secret.size() != 32) return Failure{kBackupKeyInvalid};

  auto chosen = engine::file_dialogs(app)->save_file(
      backup_dialog("Export all Tessolume projects", "Tessolume-projects.tlbackup"));
  if (!chosen) return Failure{kCancelled};

  BackupManifest manifest;
  // Has to equal the header's format_version set below: import refuses a file where the two
  // differ, and accepts only 1 and 2.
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

  // Armed before the zip is created, so the unlink is also attempted when create_project_zip stops
  // half-way or the sealing fails.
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
  // wipe already holds the address of key, so the derived bytes copied into that array come under
  // the wiper; the second copy, inside derived, is zeroed by hand.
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

namespace {

inline constexpr const char* kImportSignIn = "Sign in again before importing a project backup.";
inline constexpr const char* kStagingNotCreated = "The import staging folder could not be created.";
inline constexpr const char* kArchiveNotOpenedForImport = "The decrypted archive could not be opened.";
inline constexpr const char* kArchiveInvalid = "The decrypted archive is invalid.";
inline constexpr const char* kManifestMissing = "The backup manifest is missing.";
inline constexpr const char* kManifestNotRead = "The backup manifest could not be read.";
inline constexpr const char* kManifestVersion = "The backup manifest version is not supported.";
inline constexpr const char* kEntryNotRead = "A backup entry could not be read.";
inline constexpr const char* kImportedNotCreated = "An imported project file could not be created.";
inline constexpr const char* kImportedNotWritten = "An imported project file could not be written.";
inline constexpr const char* kIncompleteProject = "The backup contains an incomplete project.";
inline constexpr const char* kImportedMetadataNotRead = "Imported project metadata could not be read.";
inline constexpr const char* kImportedMetadataInvalid = "Imported project metadata is invalid.";
inline constexpr const char* kImportedStateNotRead = "Imported project state could not be read.";
inline constexpr const char* kImportedStateInvalid = "Imported project state is invalid.";
inline constexpr const char* kNotPrepared = "An existing project could not be prepared for replacement.";
inline constexpr const char* kNotInstalled = "An imported project could not be installed.";
inline constexpr const char* kRecoveryFolderFailed = "The local conflict recovery folder could not be created.";
inline constexpr const char* kRecoveryCopyFailed = "The local conflict recovery copy could not be saved.";

// Removes a folder with everything in it when the scope ends; failures are
// ignored.
struct RemoveTreeOnExit {
  fs::path path;
  ~RemoveTreeOnExit() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Owns the open archive. zip_discard closes it without writing anything back; a null pointer means
// there is nothing left to close.
struct ZipReader {
  zip_t* zip = nullptr;
  ~ZipReader() {
    if (zip) zip_discard(zip);
  }
};

// Reads exactly `size` bytes of entry `index` (the size it declares): more
// or less content than declared is a failure, so a false size cannot fill
// the disk. `sink` takes each piece; false from it stops the copy.
template <typename Sink>
bool copy_declared(zip_t* zip, zip_uint64_t index, std::uint64_t size, Sink&& sink) {
  zip_file_t* file = zip_fopen_index(zip, index, 0);
  if (!file) return false;
  std::vector<char> buffer(1 << 20);
  std::uint64_t done = 0;
  bool ok = true;
  for (;;) {
    // Asks for one byte more than is still owed, so surplus content shows. With size 10 the first
    // read asks for 11: a true entry yields 10, then the next read asks for 1 and gets 0, while a
    // longer entry brings done to 11 and fails.
    const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), size - done + 1);
    zip_int64_t n = zip_fread(file, buffer.data(), want);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
    // The count is checked before the sink runs, so the piece that passes the declared size is
    // never written.
    if (done > size || !sink(buffer.data(), static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  zip_fclose(file);
  // Content that ends early leaves ok true but done below size, so both are needed.
  return ok && done == size;
}

// Moves every entry of `from` into `to` (made when missing); an entry whose
// name is taken gets "-2", "-3" … appended.
bool move_entries(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return true;
  fs::create_directories(to, ec);
  if (ec) return false;
  for (fs::directory_iterator it(from, ec), end; it != end; it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    fs::path target = to / name;
    // symlink_status does not follow links, so a dangling link also counts as a taken name; rename
    // would otherwise replace it. If "a" and "a-2" exist, the entry becomes "a-3".
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n)
      target = to / (name + "-" + std::to_string(n));
    if (::rename(it->path().c_str(), target.c_str()) != 0) return false;
  }
  // A failed open or advance yields the end iterator, so the loop just stops and ec is what tells
  // an error from a finished walk.
  return !ec;
}

// write may take only part of the data: if it accepts 60 of 100 bytes, the loop goes on with the
// other 40. An interrupted call is retried, and a result of 0 counts as failure so that the loop
// cannot spin.
bool write_whole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Result<BackupOperationResult> import_project_backup(shell::App& app,
                                                    const platform::WindowPtr& window) {
  std::string secret;
  BackupKeyResponse reply;
  WipeOnExit wipe;
  wipe.add(secret);
  wipe.add(reply.key);

  // 1-3: the file, the session, the key.
  auto chosen = engine::file_dialogs(app)->open_file(
      backup_dialog("Import Tessolume project backup", std::nullopt));
  if (!chosen) return Failure{kCancelled};
  try {
    if (!session::resume_session(app, window).online_authenticated) return Failure{kImportSignIn};
  } catch (const shell::CommandError& e) {
    return Failure{e.what()};
  }
  auto key_reply = account_backup_key(app, window);
  if (!key_reply) return Failure{key_reply.error()};
  reply = std::move(*key_reply);
  wipe.add(key_reply->key);
  auto decoded = engine::decode_base64(reply.key);
  if (!decoded) return Failure{kBackupKeyInvalid};
  secret = std::move(*decoded);
  wipe.add(*decoded);

  // 4: this run's names. The staging folder sits beside the projects folder
  // so that installing a project is a rename within one file system.
  const std::string import_id = platform::new_uuid_v4();
  auto temp = engine::private_temp_dir(app);
  if (!temp) return Failure{temp.error()};
  auto projects_folder = projects::projects_directory(app);
  if (!projects_folder) return Failure{projects_folder.error()};
  const fs::path archive = *temp / ("tessolume-import-" + import_id + ".zip");
  const fs::path staging = projects_folder->parent_path() / (".tessolume-import-" + import_id);

  // 5-9, with the cleanup of 12 from here on.
  RemoveOnExit remove_archive{archive};
  // Both guards are armed before their paths exist; a path that was never made is ignored at
  // removal. The reader declared further down is destroyed first, so the archive is closed before
  // it is unlinked.
  RemoveTreeOnExit remove_staging{staging};
  auto header = decrypt_backup(*chosen, archive, reply.owner, secret);
  if (!header) return Failure{header.error()};
  std::error_code ec;

  int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure{kArchiveNotOpenedForImport};
  ZipReader reader;
  int zip_error_code = 0;
  // On success the zip handle takes over fd; on failure fd still belongs to this function, hence
  // the explicit close. ZIP_CHECKCONS makes libzip run extra consistency checks while opening.
  reader.zip = zip_fdopen(fd, ZIP_CHECKCONS, &zip_error_code);
  if (!reader.zip) {
    ::close(fd);
    return Failure{kArchiveInvalid};
  }
  zip_t* zip = reader.zip;

  zip_int64_t manifest_index = zip_name_locate(zip, "manifest.json", 0);
  if (manifest_index < 0) return Failure{kManifestMissing};
  zip_stat_t manifest_stat;
  // This clears the valid mask, and libzip then sets a bit for each field it fills, so the size is
  // used only where ZIP_STAT_SIZE is set.
  zip_stat_init(&manifest_stat);
  // The manifest is held in memory whole, so it gets the limit of the
  // other JSON documents.
  if (zip_stat_index(zip, static_cast<zip_uint64_t>(manifest_index), 0, &manifest_stat) != 0 ||
      !(manifest_stat.valid & ZIP_STAT_SIZE) || manifest_stat.size > kMaxJsonEntry)
    return Failure{kManifestNotRead};
  std::string manifest_text;
  if (!copy_declared(zip, static_cast<zip_uint64_t>(manifest_index), manifest_stat.size,
                     [&](const char* data, std::size_t n) {
                       manifest_text.append(data, n);
                       return true;
                     }))
    return Failure{kManifestNotRead};
  auto manifest = read_backup_manifest(manifest_text);
  if (!manifest) return Failure{kManifestInvalid};
  if (manifest->format_version != header->format_version ||
      (manifest->format_version != 1 && manifest->format_version != 2))
    return Failure{kManifestVersion};
  if (manifest->owner != reply.owner) return Failure{kOtherAccount};

  // Every check of the entries runs over the central directory first.
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  std::vector<ArchiveRow> rows;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // An unreadable entry ends the import instead of being skipped, so rows[i], checked.places[i]
    // and zip entry i all mean the same entry; the copy loop below relies on that.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      return Failure{kEntryNotRead};
    rows.push_back({st.name, st.size});
  }
  auto checked = check_archive_entries(rows);
  if (checked.failure) return Failure{*checked.failure};
  // The first write outside the temporary folder comes after every check.
  fs::create_directories(staging, ec);
  if (ec) return Failure{kStagingNotCreated};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& parts = checked.places[i].parts;
    if (parts.empty()) continue;
    fs::path target = staging;
    for (const auto& part : parts) target /= part;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return Failure{kStagingNotCreated};
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return Failure{kImportedNotCreated};
    const bool copied = copy_declared(zip, i, rows[i].declared_size,
                                      [&](const char* data, std::size_t n) {
                                        return write_whole(out, data, n);
                                      });
    // Closed whether or not the copy worked, so the descriptor does not leak; close can also
    // report a late write error, which then fails the import.
    const bool closed = ::close(out) == 0;
    if (!copied || !closed) return Failure{kImportedNotWritten};
  }
  zip_discard(reader.zip);
  // Clearing the pointer keeps ZipReader from discarding the same handle a second time.
  reader.zip = nullptr;

  // 11: install project by project.
  std::uint64_t imported = 0, kept = 0, recovered = 0;
  // Projects are installed one at a time and a failure returns at once, so those installed in
  // earlier rounds stay.
  for (const auto& listed : manifest->projects) {
    auto id = normalized_project_id(listed.id);
    const fs::path staged = id ? staging / *id : fs::path();
    // After an install the staged folder is gone, so the same id listed again would end here as
    // incomplete.
    if (!id || !fs::is_regular_file(staged / projects::kProjectFile, ec) ||
        !fs::is_regular_file(staged / projects::kSourceFile, ec))
      return Failure{kIncompleteProject};
    auto staged_text = projects::read_file_bytes(staged / projects::kProjectFile);
    if (!staged_text) return Failure{kImportedMetadataNotRead};
    auto backup = projects::read_local_project(*staged_text);
    // The store lists a project only in the folder its id names.
    if (!backup || normalized_project_id(backup->id) != id) return Failure{kImportedMetadataInvalid};
    backup->id = *id;

    auto local_read = projects::read_project_in_folder(*projects_folder, *id);
    std::optional<projects::LocalProjectSummary> local;
    if (local_read.status == projects::ProjectRead::Status::ok) local = local_read.project;
    if (!backup_copy_wins(local, *backup)) {
      // The local project stays untouched; its staged counterpart goes with the staging folder at
      // the end.
      ++kept;
      continue;
    }
    // Metadata and state are rewritten while still staged, so bad content or a failed write is
    // caught before the local project is moved, and the rename brings in a finished folder.
    auto text = projects::pretty_project_text(installed_copy(*backup));
    if (!text) return Failure{text.error()};
    if (auto error = shell::write_file_atomically(staged / projects::kProjectFile, *text))
      return Failure{*error};
    if (fs::exists(fs::symlink_status(staged / projects::kStateFile, ec))) {
      auto state = projects::read_file_bytes(staged / projects::kStateFile);
      if (!state) return Failure{kImportedStateNotRead};
      std::string portable;
      try {
        portable = shell::portable_json_document(*state);
      } catch (const shell::CommandError&) {
        return Failure{kImportedStateInvalid};
      }
      if (auto error = shell::write_file_atomically(staged / projects::kStateFile, portable))
        return Failure{*error};
    }

    const fs::path installed = *projects_folder / *id;
    // The old folder is moved aside first because rename cannot replace a directory that has
    // content. Staying inside the projects folder keeps this a plain rename, and the import id
    // sets the name apart from other runs.
    const fs::path aside = *projects_folder / (".backup-" + import_id + "-" + *id);
    if (fs::exists(fs::symlink_status(installed, ec)) &&
        ::rename(installed.c_str(), aside.c_str()) != 0)
      return Failure{kNotPrepared};
    if (::rename(staged.c_str(), installed.c_str()) != 0) {
      // Tries to put the old folder back, if one was set aside, before the failure is reported.
      if (fs::exists(fs::symlink_status(aside, ec))) ::rename(aside.c_str(), installed.c_str());
      return Failure{kNotInstalled};
    }
    const bool aside_exists = fs::exists(fs::symlink_status(aside, ec));
    // Only a replaced project with unpublished changes gets a recovery copy. It is taken from the
    // folder set aside and stored inside the newly installed one, which is why the old folder must
    // still exist here.
    if (local && local->has_unpublished_changes && aside_exists) {
      const fs::path copy =
          installed / "Recovery" / ("pre-import-" + std::to_string(shell::unix_now()));
      fs::create_directories(copy, ec);
      if (ec) return Failure{kRecoveryFolderFailed};
      for (const char* file : {projects::kProjectFile, projects::kSourceFile, projects::kStateFile}) {
        if (!fs::is_regular_file(aside / file, ec)) continue;
        if (!fs::copy_file(aside / file, copy / file, fs::copy_options::overwrite_existing, ec) || ec)
          return Failure{kRecoveryCopyFailed};
      }
      ++recovered;
    }
    if (aside_exists) {
      // Earlier recovery copies stay with the project.
      if (!move_entries(aside / "Recovery", installed / "Recovery"))
        return Failure{kRecoveryCopyFailed};
      // Comes last, once the new recovery copy and the earlier ones are in place; an error in this
      // deletion is ignored.
      fs::remove_all(aside, ec);
    }
    ++imported;
  }

  // 12: the temporary archive and the staging folder go before the
  // registry learns the new state (13), whose answer does not matter here.
  fs::remove_all(staging, ec);
  remove_staging.path.clear();
  ::unlink(archive.c_str());
  remove_archive.path.clear();
  (void)projects::reconcile_project_registry(app, window);

  BackupOperationResult result;
  result.message = import_message(imported, kept, recovered);
  // Counts installed projects only: of 5 listed with 2 kept, this is 3, whether or not one of the
  // 3 got a recovery copy.
  result.project_count = imported;
  result.path = chosen->string();
  return result;
}

// Both commands wrap their function the same way: a failure text, "cancelled" included, is thrown
// as a CommandError, and a success becomes JSON.
void register_commands(shell::CommandTable& table) {
  table.add_async("export_project_backup", [](shell::CommandContext& c) -> nlohmann::ordered_json {
    auto result = export_project_backup(c.app, c.window);
    if (!result) throw shell::CommandError(result.error());
    return backup_operation_json(*result);
  });
  table.add_async("import_project_backup", [](shell::CommandContext& c) -> nlohmann::ordered_json {
    auto result = import_project_backup(c.app, c.window);
    if (!result) throw shell::CommandError(result.error());
    return backup_operation_json(*result);
  });
}

}  // namespace tl::backup
