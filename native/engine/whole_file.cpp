/*
 * Reads and writes whole files through POSIX descriptors, retrying interrupted calls and closing
 * the descriptor on every path.
 */
#include "engine/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tl::engine {

WholeFile read_whole_file(const std::filesystem::path& path, std::optional<std::uint64_t> limit) {
  WholeFile file;
  // Without blocking, so that a named pipe is refused instead of waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ENOTDIR means that a parent in the path is a file, so nothing can be there either.
    file.status = errno == ENOENT || errno == ENOTDIR ? WholeFile::Status::missing
                                                      : WholeFile::Status::failed;
    return file;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // The status is still its initial value, failed, as on a read error below.
    return file;
  }
  if (limit && static_cast<std::uint64_t>(st.st_size) > *limit) {
    ::close(fd);
    file.status = WholeFile::Status::too_large;
    return file;
  }
  std::string bytes;
  // The size is only a hint for the allocation; reading goes on until the end of the file.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return file;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (limit && bytes.size() > *limit) {  // the file grew while being read
      ::close(fd);
      file.status = WholeFile::Status::too_large;
      return file;
    }
  }
  ::close(fd);
  file.status = WholeFile::Status::ok;
  file.bytes = std::move(bytes);
  return file;
}

bool write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write may take fewer bytes than asked, so each round continues at the first unwritten one.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // close stands first so that it runs even after a short write; its own failure also makes the
  // answer false.
  return ::close(fd) == 0 && done == bytes.size();
}

}  // namespace tl::engine
