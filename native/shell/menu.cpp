#include "shell/menu.h"

namespace tl::shell {

std::vector<platform::MenuItem> build_app_menu(App&) { return {}; }

void handle_menu_event(App&, const std::string&) {}

}  // namespace tl::shell
