// Installing an unpacked release over the running installation.
#include <unistd.h>

#include "platform/random.h"
#include "platform/updater/updater.h"

namespace tl::platform {

namespace fs = std::filesystem;

// An error while looking also counts as a build tree, so a prefix that cannot be examined is not
// replaced.
bool is_build_tree(const fs::path& prefix) {
  std::error_code ec;
  return fs::exists(prefix / "CMakeCache.txt", ec) || ec;
}

// Drops the file name and its directory: /opt/app/bin/tool gives /opt/app. An unreadable link
// gives an empty path, which replace_installation refuses.
fs::path running_prefix() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path();
}

// Returns nothing on success, otherwise the error sentence, after deleting `fresh`.
std::optional<std::string> replace_installation(const fs::path& prefix, const fs::path& fresh) {
  std::error_code ec;
  auto give_up = [&](const char* sentence) -> std::optional<std::string> {
    fs::remove_all(fresh, ec);
    return std::string(sentence);
  };
  if (prefix.empty() || !fs::is_directory(prefix, ec)) return give_up(kUpdateInstallFailed);
  if (is_build_tree(prefix)) return give_up(kUpdateBuildTree);
  // A sibling of the prefix, so the rename stays within one parent directory; the UUID avoids
  // clashing with an earlier leftover.
  const fs::path previous =
      prefix.parent_path() / ("." + prefix.filename().string() + ".previous-" + new_uuid_v4());
  fs::rename(prefix, previous, ec);
  if (ec) return give_up(kUpdateInstallFailed);
  fs::rename(fresh, prefix, ec);
  if (ec) {
    std::error_code back;
    // Puts the old tree back under its own name.
    fs::rename(previous, prefix, back);
    return give_up(kUpdateInstallFailed);
  }
  // The old tree is no longer needed; the running process keeps its open files.
  fs::remove_all(previous, ec);
  return std::nullopt;
}

}  // namespace tl::platform
