#include "shell/register.h"

namespace tl::shell {

void register_commands(shell::CommandTable& table) { (void)table; }

}  // namespace tl::shell
