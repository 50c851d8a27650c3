#include "app/setup.h"

namespace tl::app {

std::optional<std::string> setup_application(shell::App&) { return std::nullopt; }

}  // namespace tl::app
