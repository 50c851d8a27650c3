// The user's private temporary folder ($TMPDIR/tessolume-<uid>): the engine
// work folders and the autokern cache live in it.
#pragma once

#include <filesystem>

#include "platform/result.h"
#include "shell/app.h"

namespace tl::engine {

// Makes sure `app.paths.temp_dir` is a folder (not a link) owned by this user
// with the mode 0700, creating it when missing, and gives its path. A folder
// owned by another user, or anything else in its place, is refused.
platform::Result<std::filesystem::path> private_temp_dir(shell::App& app);

}  // namespace tl::engine
