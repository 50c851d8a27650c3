/*
 * Builds the service's base address and the folder paths as plain strings; nothing here creates a
 * folder or checks that one exists.
 */
#include "shell/app.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tl::shell {

std::string service_root(const AppConfig& config) { return "https://" + config.service_host + "/"; }

namespace {

std::string executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace

AppPaths default_paths() {
  AppPaths paths;
  paths.data_dir = std::string(g_get_user_data_dir()) + "/Tessolume";
  paths.cache_dir = std::string(g_get_user_cache_dir()) + "/Tessolume";
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string base = tmp && *tmp ? tmp : "/tmp";
  paths.temp_dir = base + "/tessolume-" + std::to_string(getuid());
  // The executable's own folder name is dropped: /opt/t/bin/app gives /opt/t/share/tessolume.
  paths.resources_dir =
      (std::filesystem::path(executable_dir()).parent_path() / "share" / "tessolume").string();
  return paths;
}

}  // namespace tl::shell
