/*
 * Puts the adjustment commands and then the my-pairs commands into the given table.
 */
#include "pairs/register.h"

#include "pairs/adjustments.h"
#include "pairs/my_pairs.h"

namespace tl::pairs {

void register_commands(shell::CommandTable& table) {
  register_adjustment_commands(table);
  register_my_pairs_commands(table);
}

}  // namespace tl::pairs
