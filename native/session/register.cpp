#include "session/register.h"

namespace tl::session {

void register_commands(shell::CommandTable& table) { (void)table; }

}  // namespace tl::session
