#include "pairs/register.h"

namespace tl::pairs {

void register_commands(shell::CommandTable& table) { (void)table; }

}  // namespace tl::pairs
