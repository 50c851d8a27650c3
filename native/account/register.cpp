#include "account/register.h"

namespace tl::account {

void register_commands(shell::CommandTable& table) { (void)table; }

}  // namespace tl::account
