// The setup step run once when the event loop is ready.
#pragma once

#include <optional>
#include <string>

#include "shell/app.h"

namespace tl::app {

// Nothing on success, else the error sentence that aborts start-up.
std::optional<std::string> setup_application(shell::App& app);

}  // namespace tl::app
