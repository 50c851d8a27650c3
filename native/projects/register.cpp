#include "projects/register.h"

namespace tl::projects {

void register_commands(shell::CommandTable& table) { (void)table; }

}  // namespace tl::projects
