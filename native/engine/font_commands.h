// The page commands of font intake and preview fonts.
#pragma once

#include "shell/commands.h"

namespace tl::engine {

// choose_font, choose_font_for_import, read_dropped_font,
// inspect_local_binary, run_local_preview and read_local_preview.
void register_font_commands(shell::CommandTable& table);

}  // namespace tl::engine
