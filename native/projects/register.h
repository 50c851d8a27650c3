// The page commands of this subsystem.
#pragma once

#include "shell/commands.h"

namespace tl::projects {

void register_commands(shell::CommandTable& table);

}  // namespace tl::projects
