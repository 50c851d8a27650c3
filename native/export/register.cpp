#include "export/register.h"

namespace tl::exporting {

void register_commands(shell::CommandTable& table) { (void)table; }

}  // namespace tl::exporting
