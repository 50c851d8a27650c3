// The native menu bar and its events.
#pragma once

#include <string>
#include <vector>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::shell {

std::vector<platform::MenuItem> build_app_menu(App& app);
void handle_menu_event(App& app, const std::string& id);

}  // namespace tl::shell
