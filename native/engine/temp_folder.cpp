/*
 * Prepares the private temporary folder by trying to create it first and then checking what really
 * stands at the path, whoever made it.
 */
#include "engine/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tl::engine {

platform::Result<std::filesystem::path> private_temp_dir(shell::App& app) {
  const std::filesystem::path path = app.paths.temp_dir;
  if (path.empty() || !path.has_parent_path())
    return platform::Failure{"The private temporary folder is unknown."};
  // An existing folder makes mkdir fail too, so only a missing parent leads to a second try; the
  // lstat below judges the outcome.
  if (::mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    ::mkdir(path.c_str(), 0700);
  }
  struct stat st {};
  // lstat does not follow a link, so a link fails the folder check.
  if (::lstat(path.c_str(), &st) != 0)
    return platform::Failure{"The private temporary folder could not be created."};
  if (!S_ISDIR(st.st_mode))
    return platform::Failure{"The private temporary folder is not a folder."};
  if (st.st_uid != ::getuid())
    return platform::Failure{"The private temporary folder belongs to another user."};
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
    return platform::Failure{"The private temporary folder could not be made private."};
  return path;
}

}  // namespace tl::engine
