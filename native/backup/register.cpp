#include "backup/register.h"

namespace tl::backup {

void register_commands(shell::CommandTable& table) { (void)table; }

}  // namespace tl::backup
