#include "shell/navigation.h"

namespace tl::shell {

bool guard_navigation(App&, platform::Window& window, const platform::NavigationRequest& request) {
  if (window.label() != "main") return !request.new_window;
  if (request.new_window) return false;
  const std::string& url = request.url;
  return url.rfind("tessolume://app/", 0) == 0 || url == "tessolume://app" ||
         url.rfind("about:", 0) == 0;
}

}  // namespace tl::shell
