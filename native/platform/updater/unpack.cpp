// Unpacking a verified release archive (libzip).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>

#include "platform/updater/updater.h"

namespace tl::platform {
namespace {

namespace fs = std::filesystem;

// Ends a read-only use of the archive: zip_discard frees the handle and writes nothing back.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// A relative name whose every part is a plain name ("a/b/c", "a/dir/").
std::optional<fs::path> safe_relative(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return std::nullopt;
  fs::path out;
  std::size_t start = 0;
  // The bound includes the end of the name, so "a/dir/" gives "a", "dir" and a last empty part,
  // which is skipped like ".". The result is a/dir without the slash; entry_kind therefore looks
  // at the original name.
  while (start <= name.size()) {
    std::size_t at = name.find('/', start);
    std::string part = name.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= part;
    if (at == std::string::npos) break;
    start = at + 1;
  }
  // A name such as "./" has no real part left and would stand for the target folder itself.
  if (out.empty()) return std::nullopt;
  return out;
}

enum class Kind { file, folder, refused };

// The entry's kind and Unix mode bits from its attributes; archives made
// elsewhere than on Unix carry no mode: a file, or a folder by its slash.
Kind entry_kind(zip_t* zip, zip_uint64_t index, const std::string& name, mode_t& mode) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  bool folder_name = !name.empty() && name.back() == '/';
  mode = folder_name ? 0755 : 0644;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return Kind::refused;
  if (system != ZIP_OPSYS_UNIX) return folder_name ? Kind::folder : Kind::file;
  // The upper 16 bits hold the Unix mode: 0x81ED0000 gives 0100755, a regular file with exec bits.
  mode_t unix_mode = static_cast<mode_t>(attributes >> 16);
  mode_t type = unix_mode & S_IFMT;
  if (type == 0) return folder_name ? Kind::folder : Kind::file;
  if (type == S_IFDIR) return Kind::folder;
  if (type != S_IFREG || folder_name) return Kind::refused;  // links and special files
  // Only the question of any exec bit survives: 0100711 becomes 0755 and 0100600 becomes 0644, and
  // setuid or group-write bits are dropped.
  mode = (unix_mode & 0111) ? 0755 : 0644;
  return Kind::file;
}

bool write_entry(zip_t* zip, zip_uint64_t index, const fs::path& target, mode_t mode) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(zip, index, 0));
  if (!in) return false;
  // O_EXCL makes a second entry of the same name fail the whole unpacking instead of overwriting
  // the first.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  char buffer[1 << 16];
  bool ok = true;
  while (ok) {
    zip_int64_t got = zip_fread(in.get(), buffer, sizeof buffer);
    if (got < 0) ok = false;
    if (got <= 0) break;
    // write may take fewer bytes than offered, so the rest is offered again from where it stopped.
    for (zip_int64_t done = 0; ok && done < got;) {
      ssize_t n = ::write(fd, buffer + done, static_cast<std::size_t>(got - done));
      if (n <= 0) ok = false;
      else done += n;
    }
  }
  // The umask narrows the mode given to open; fchmod sets it exactly.
  if (ok && ::fchmod(fd, mode) != 0) ok = false;
  // close can report a delayed write error, so its result counts too.
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool unpack_into(zip_t* zip, const fs::path& into) {
  zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0) return false;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* raw = zip_get_name(zip, i, ZIP_FL_ENC_RAW);
    if (!raw) return false;
    std::string name = raw;
    auto relative = safe_relative(name);
    if (!relative) return false;
    mode_t mode = 0;
    Kind kind = entry_kind(zip, i, name, mode);
    if (kind == Kind::refused) return false;
    fs::path target = into / *relative;
    std::error_code ec;
    if (kind == Kind::folder) {
      fs::create_directories(target, ec);
      if (ec) return false;
      continue;
    }
    // An archive may list a file without entries for its folders. An existing folder sets no
    // error, which is why ec is tested and not the return value.
    fs::create_directories(target.parent_path(), ec);
    if (ec || !write_entry(zip, i, target, mode)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> unpack_release(const fs::path& archive, const fs::path& into) {
  const std::string failed = kUpdateInstallFailed;
  std::error_code ec;
  // create_directory answers false for a folder that exists already. Returning here keeps the
  // cleanup below from deleting a folder this call did not make.
  if (!fs::create_directory(into, ec) || ec) return failed;
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!zip || !unpack_into(zip.get(), into)) {
    fs::remove_all(into, ec);
    return failed;
  }
  return std::nullopt;
}

}  // namespace tl::platform
