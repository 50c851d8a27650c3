#include "export/register.h"

#include "export/json_files.h"

namespace tl::exporting {

void register_commands(shell::CommandTable& table) { register_json_file_commands(table); }

}  // namespace tl::exporting
