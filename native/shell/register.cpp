/*
 * Fills the given command table by delegating to register_window_commands.
 */
#include "shell/register.h"

#include "shell/windows.h"

namespace tl::shell {

void register_commands(shell::CommandTable& table) { register_window_commands(table); }

}  // namespace tl::shell
