#include "engine/register.h"

namespace tl::engine {

void register_commands(shell::CommandTable& table) { (void)table; }

}  // namespace tl::engine
