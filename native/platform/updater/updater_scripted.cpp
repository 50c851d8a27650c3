// The scripted updater of command tests.
#include "platform/updater/updater.h"

namespace tl::platform {

namespace fs = std::filesystem;
// Answers the same on each call; unless a test sets check_answer, that is success with no release.
Result<std::optional<UpdateRelease>> ScriptedUpdater::check() {
  calls.push_back("check");
  return check_answer;
}

Result<fs::path> ScriptedUpdater::download(const UpdateRelease&, const DownloadChunkHook& on_chunk) {
  calls.push_back("download");
  // The chunks are reported before download_error is looked at, so a test can play a download that
  // fails midway. The path returned is only a name; no file is made.
  for (std::uint64_t chunk : chunks)
    if (on_chunk) on_chunk(chunk, total);
  if (download_error) return Failure{*download_error};
  return fs::path("release.zip");
}

std::optional<std::string> ScriptedUpdater::verify(const UpdateRelease&, const fs::path&) {
  calls.push_back("verify");
  return verify_error;
}

std::optional<std::string> ScriptedUpdater::install(const UpdateRelease&, const fs::path&) {
  calls.push_back("install");
  return install_error;
}

void ScriptedUpdater::relaunch() { calls.push_back("relaunch"); }

}  // namespace tl::platform
