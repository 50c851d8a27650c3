// The page commands of this subsystem.
#pragma once

#include "shell/commands.h"

namespace tl::projects {

void register_commands(shell::CommandTable& table);

// The services this subsystem gives others at start-up: the registry
// reconciliation that a password sign-in awaits.
void provide_services(shell::App& app);

}  // namespace tl::projects
