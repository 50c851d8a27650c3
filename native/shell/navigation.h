// The navigation guard of window "main".
#pragma once

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::shell {

// Approves (true) or cancels (false) a navigation of a webview.
bool guard_navigation(App& app, platform::Window& window, const platform::NavigationRequest& request);

}  // namespace tl::shell
