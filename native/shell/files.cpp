#include "shell/files.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/random.h"
#include "shell/commands.h"
#include "shell/strict_json.h"

namespace tl::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPortableMaxDepth = 128;

// The folder that holds `target` and the name to give the temporary file, or
// nothing when the target has no folder (the empty path, the root).
bool split_target(const std::string& target, fs::path& folder, std::string& name) {
  std::string text = target;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty() || text == "/") return false;
  fs::path path(text);
  folder = path.parent_path();
  std::string last = path.filename().string();
  bool usable = !last.empty() && last != "." && last != ".." &&
                g_utf8_validate(last.data(), static_cast<gssize>(last.size()), nullptr);
  name = usable ? last : "tessolume";
  return true;
}

// Writes every byte, retrying after interruptions and short writes.
bool write_all(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void fail_and_remove(int fd, const std::string& temporary, const char* sentence) {
  ::close(fd);
  ::unlink(temporary.c_str());
  throw CommandError(sentence);
}

}  // namespace

std::optional<std::string> temporary_sibling(const std::string& target) {
  fs::path folder;
  std::string name;
  if (!split_target(target, folder, name)) return std::nullopt;
  return (folder / ("." + name + "." + platform::new_uuid_v4() + ".tmp")).string();
}

void atomic_write(const std::string& target, std::string_view content) {
  auto sibling = temporary_sibling(target);
  if (!sibling) throw CommandError(kDestinationInvalid);
  const std::string& temporary = *sibling;
  const fs::path folder = fs::path(temporary).parent_path();
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw CommandError(kTemporaryNotCreated);
  if (!write_all(fd, content)) fail_and_remove(fd, temporary, kDataNotWritten);
  // fsync flushes the data, the metadata and the device's own write cache.
  if (::fsync(fd) != 0) fail_and_remove(fd, temporary, kDataNotSynchronized);
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    fail_and_remove(fd, temporary, kDataNotCommitted);
  ::close(fd);
  // The rename itself lasts only once the folder's entry is on disk. Some
  // file systems cannot sync a folder; the file is in place all the same.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

bool is_atomic_write_temporary(std::string_view name) {
  // "." NAME "." UUID ".tmp", the UUID lower-case hyphenated (36 characters).
  constexpr std::size_t kUuid = 36;
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 1 + 1 + 1 + kUuid + kSuffix.size() || name.front() != '.' ||
      !name.ends_with(kSuffix))
    return false;
  const std::string_view uuid = name.substr(name.size() - kSuffix.size() - kUuid, kUuid);
  if (name[name.size() - kSuffix.size() - kUuid - 1] != '.') return false;
  for (std::size_t i = 0; i < kUuid; ++i) {
    const char c = uuid[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view content) {
  try {
    atomic_write(target.native(), content);
  } catch (const CommandError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

void remove_machine_local_paths(nlohmann::json& value) {
  if (value.is_object())
    for (const char* key : {"originalSourcePath", "original_source_path", "sourcePath", "source_path"})
      value.erase(key);
  if (value.is_object() || value.is_array())
    for (auto& member : value) remove_machine_local_paths(member);
}

std::string portable_json_document(std::string_view bytes) {
  auto value = parse_json_value(bytes, kPortableMaxDepth);
  if (!value) throw CommandError(kPortableJsonInvalid);
  remove_machine_local_paths(*value);
  // nlohmann::json keeps object members in std::map order: ascending bytes.
  return value->dump(2);
}

std::uint64_t unix_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string chrono_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return "Current session";
  return "Unix " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace tl::shell
