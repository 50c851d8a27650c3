// The page commands of this subsystem.
#pragma once

#include "shell/commands.h"

namespace tl::pairs {

void register_commands(shell::CommandTable& table);

}  // namespace tl::pairs
