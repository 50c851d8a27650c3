/*
 * Writes local projects into a ZIP with a manifest, and reads such a manifest back.
 * create_project_zip works in two phases: it queues the entries, reading and rewriting the JSON
 * files at once, and then close() makes libzip pull source files and previews through
 * streamed_file. Errors while streaming therefore surface only at the close, where the sentence
 * kept in Totals replaces the general one. Totals counts the projects' bytes against one limit
 * across both phases. Queued texts and Totals must outlive the archive handle, so ArchiveWriter
 * holds all three.
 */
#include "backup/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>

#include "engine/preview.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/strict_json.h"
#include "shell/utf8.h"

namespace tl::backup {
namespace {

namespace fs = std::filesystem;
using projects::LocalProjectSummary;

// 1980-01-01 00:00:00 in the DOS date and time fields of a ZIP entry.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;
// For entries marked as Unix, the upper 16 bits of the external attributes hold the file mode:
// octal 100644 is 0x81A4, giving 0x81A40000.
constexpr zip_uint32_t kRegularFile0644 = (0100644u) << 16;

// What the whole archive has used so far, and its first failure (the
// streamed entries are read only when the archive closes).
struct Totals {
  std::uint64_t bytes = 0;
  std::optional<std::string> failure;
  void fail(const char* sentence) {
    if (!failure) failure = sentence;
  }
  // Adds bytes copied; false once the projects exceed one backup.
  bool add(std::uint64_t n) {
    auto sum = add_entry_size(bytes, n);
    if (!sum) {
      fail(kProjectsTooLarge);
      return false;
    }
    bytes = *sum;
    return true;
  }
};

// A file read into its entry in the blocks libzip asks for, counting the
// bytes as they pass.
struct StreamedFile {
  std::string path;
  const char* not_read;
  const char* not_archived;
  std::uint64_t expected = 0;
  Totals* totals;
  int fd = -1;
  std::uint64_t copied = 0;
  zip_error_t error;
};

// libzip calls this with one command at a time. A failure returns -1 and leaves a libzip code in
// file->error for ZIP_SOURCE_ERROR; the sentence for the user travels separately, through totals.
zip_int64_t streamed_file(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
  auto* file = static_cast<StreamedFile*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      file->fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
      file->copied = 0;
      if (file->fd < 0) {
        file->totals->fail(file->not_read);
        zip_error_set(&file->error, ZIP_ER_OPEN, errno);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      ssize_t n;
      // A signal can interrupt the read before any byte arrives, so EINTR repeats it. A result of
      // 0 tells libzip that the file has ended.
      do n = ::read(file->fd, data, length);
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        file->totals->fail(file->not_archived);
        zip_error_set(&file->error, ZIP_ER_READ, errno);
        return -1;
      }
      file->copied += static_cast<std::uint64_t>(n);
      // Checked on the bytes really read, as the file may have grown since add_file took its size.
      if (file->copied > kMaxFontEntry) {
        file->totals->fail(kProjectFileTooLarge);
        zip_error_set(&file->error, ZIP_ER_READ, 0);
        return -1;
      }
      if (!file->totals->add(static_cast<std::uint64_t>(n))) {
        zip_error_set(&file->error, ZIP_ER_READ, 0);
        return -1;
      }
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      if (file->fd >= 0) ::close(file->fd);
      file->fd = -1;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = file->expected;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&file->error, data, length);
    case ZIP_SOURCE_FREE:
      if (file->fd >= 0) ::close(file->fd);
      zip_error_fini(&file->error);
      // Last command for this source: the state came from new in add_file and is gone after this.
      delete file;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&file->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

class ArchiveWriter {
 public:
  explicit ArchiveWriter(zip_t* zip) : zip_(zip) {}
  // Discarding frees the queued sources. This body runs before the members are destroyed, so the
  // texts and totals they point to still exist.
  ~ArchiveWriter() {
    if (zip_) zip_discard(zip_);
  }

  // Adds an entry with the archive's fixed attributes; false when libzip
  // refuses it (the source is then freed).
  bool add(const std::string& name, zip_source_t* source) {
    if (!source) return false;
    // The archive owns the source only once this succeeds. If a later call fails, the entry stays
    // queued and its source is freed with the archive.
    zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    auto i = static_cast<zip_uint64_t>(index);
    return zip_set_file_compression(zip_, i, ZIP_CM_DEFLATE, 0) == 0 &&
           zip_file_set_external_attributes(zip_, i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) == 0 &&
           zip_file_set_dostime(zip_, i, kDosTime, kDosDate, 0) == 0;
  }

  // A JSON text held until the archive closes.
  bool add_text(const std::string& name, std::string text) {
    texts_.push_back(std::move(text));
    // With a last argument of 0, zip_source_buffer neither copies nor frees the text, so it must
    // keep its address until the close. A deque leaves its elements in place on push_back; a
    // vector could move them.
    const std::string& kept = texts_.back();
    return add(name, zip_source_buffer(zip_, kept.data(), kept.size(), 0));
  }

  std::optional<std::string> add_file(const std::string& name, const fs::path& path,
                                      const char* not_added, const char* not_read,
                                      const char* not_archived) {
    // Opened only to learn the size and to fail early; no descriptor is held while the entry waits
    // for the close.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      return not_read;
    }
    ::close(fd);
    auto* file = new StreamedFile{path.string(), not_read, not_archived,
                                  static_cast<std::uint64_t>(st.st_size), &totals, -1, 0, {}};
    // Must come before zip_source_function, which already calls streamed_file to ask what it
    // supports.
    zip_error_init(&file->error);
    zip_source_t* source = zip_source_function(zip_, streamed_file, file);
    // Without a source no ZIP_SOURCE_FREE will come, so the state is released here.
    if (!source) {
      zip_error_fini(&file->error);
      delete file;
      return not_added;
    }
    if (!add(name, source)) return not_added;
    return std::nullopt;
  }

  std::optional<std::string> close() {
    zip_t* zip = zip_;
    // After a failed zip_close the handle is still open, so zip_ is kept for the destructor to
    // discard. After a success the handle is gone and must be forgotten.
    if (zip_close(zip) != 0) return totals.failure.value_or(kArchiveNotFinalized);
    zip_ = nullptr;
    return std::nullopt;
  }

  Totals totals;

 private:
  zip_t* zip_;
  std::deque<std::string> texts_;
};

const char* const kProjectFiles[] = {projects::kProjectFile, projects::kSourceFile,
                                     projects::kStateFile};

}  // namespace

std::optional<std::uint64_t> add_entry_size(std::uint64_t total, std::uint64_t size) {
  // Compares with the room left, because the sum could overflow. With a limit of 100 and a total
  // of 90, a size of 10 gives 100 and a size of 15 is refused. The first test keeps the
  // subtraction from wrapping.
  if (total > kMaxProjectEntries || size > kMaxProjectEntries - total) return std::nullopt;
  return total + size;
}

nlohmann::ordered_json backup_manifest_json(const BackupManifest& manifest) {
  nlohmann::ordered_json j;
  j["formatVersion"] = manifest.format_version;
  j["bundleId"] = manifest.bundle_id;
  j["owner"] = manifest.owner;
  j["email"] = manifest.email;
  j["createdAt"] = manifest.created_at;
  j["projects"] = nlohmann::ordered_json::array();
  for (const auto& project : manifest.projects) j["projects"].push_back(projects::local_project_json(project));
  return j;
}

std::optional<BackupManifest> read_backup_manifest(std::string_view text) {
  auto doc = shell::parse_json_value(text, 0, shell::Repeats::refuse);
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto& o = *doc;
  auto has = [&](const char* key) { return o.contains(key); };
  // Presence is settled first, since operator[] on a const object must not be given a missing key.
  // Extra keys are accepted.
  for (const char* key : {"formatVersion", "bundleId", "owner", "email", "createdAt", "projects"})
    if (!has(key)) return std::nullopt;
  // The version is stored in eight bits, where 256 would turn into 0. Negative and fractional
  // numbers fail is_number_unsigned.
  if (!o["formatVersion"].is_number_unsigned() || o["formatVersion"].get<std::uint64_t>() > 255)
    return std::nullopt;
  if (!o["bundleId"].is_string() || !o["owner"].is_string() || !o["email"].is_string() ||
      !o["createdAt"].is_number_unsigned() || !o["projects"].is_array())
    return std::nullopt;
  BackupManifest manifest;
  manifest.format_version = static_cast<std::uint8_t>(o["formatVersion"].get<std::uint64_t>());
  manifest.bundle_id = o["bundleId"].get<std::string>();
  manifest.owner = o["owner"].get<std::string>();
  manifest.email = o["email"].get<std::string>();
  manifest.created_at = o["createdAt"].get<std::uint64_t>();
  for (const auto& item : o["projects"]) {
    auto project = projects::local_project_from_json(item);
    if (!project) return std::nullopt;
    manifest.projects.push_back(std::move(*project));
  }
  return manifest;
}

std::vector<std::string> qualifying_previews(const fs::path& previews) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(previews, ec);
  // A folder that is missing or cannot be opened gives an empty list, not an error.
  if (ec) return names;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    // symlink_status looks at the entry itself, so a link to a regular file is skipped.
    const auto status = it->symlink_status(entry_ec);
    if (entry_ec || !fs::is_regular_file(status)) continue;
    std::string name = it->path().filename().string();
    if (!shell::valid_utf8(name) || !engine::valid_preview_cache_file_name(name)) continue;
    const auto size = it->file_size(entry_ec);
    // An oversized preview is left out, whereas an oversized source file fails the whole backup.
    if (entry_ec || size > kMaxFontEntry) continue;
    names.push_back(std::move(name));
  }
  // Directory order is unspecified; sorting fixes the order of the archive's entries.
  std::stable_sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> create_project_zip(const fs::path& projects_folder,
                                              const std::vector<LocalProjectSummary>& list,
                                              const BackupManifest& manifest,
                                              const fs::path& archive) {
  // libzip writes nothing before zip_close, so creating the file now reports an unusable path at
  // once. Mode 0600 applies only if the file is new. When a later step returns early, the empty
  // file stays on disk.
  int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return kArchiveNotCreated;
  ::close(fd);
  int zip_error_code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zip_error_code);
  if (!zip) return kArchiveNotCreated;
  ArchiveWriter writer(zip);

  std::string manifest_text;
  try {
    manifest_text = shell::portable_json_document(backup_manifest_json(manifest).dump());
  } catch (const std::exception&) {  // the serialiser's or the portable form's refusal
    return kManifestInvalid;
  }
  if (!writer.add_text("manifest.json", std::move(manifest_text))) return kManifestNotWritten;

  for (const auto& project : list) {
    const fs::path folder = projects_folder / project.id;
    for (const char* file : kProjectFiles) {
      const fs::path path = folder / file;
      std::error_code ec;
      // A file that is not there is skipped, so a project is backed up with what it has.
      if (!fs::is_regular_file(path, ec)) continue;
      const std::string name = project.id + "/" + file;
      if (std::string_view(file) == projects::kSourceFile) {
        if (auto error = writer.add_file(name, path, kProjectNotAdded, kProjectFileNotRead,
                                         kProjectFileNotArchived))
          return error;
        continue;
      }
      auto bytes = projects::read_file_bytes(path);
      if (!bytes) return kProjectFileNotRead;
      std::string portable;
      try {
        portable = shell::portable_json_document(*bytes);
      } catch (const shell::CommandError&) {
        return kProjectJsonInvalid;
      }
      if (portable.size() > kMaxJsonEntry) return kProjectFileTooLarge;
      // JSON texts do not pass through streamed_file, so they are counted here. A refused add has
      // set failure, which makes the dereference valid.
      if (!writer.totals.add(portable.size())) return *writer.totals.failure;
      if (!writer.add_text(name, std::move(portable))) return kProjectNotAdded;
    }
    const fs::path previews = folder / projects::kPreviewsFolder;
    for (const auto& preview : qualifying_previews(previews)) {
      if (auto error = writer.add_file(project.id + "/" + projects::kPreviewsFolder + "/" + preview,
                                       previews / preview, kPreviewNotAdded, kPreviewNotRead,
                                       kPreviewNotArchived))
        return error;
    }
  }
  return writer.close();
}

}  // namespace tl::backup
