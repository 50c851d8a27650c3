// The navigation guard of window "main".
#pragma once

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::shell {

// Approves (true) or cancels (false) a navigation of a webview. Window "main"
// may show only the page scheme, "data" and "about" addresses, and opens no
// new windows; any navigation of "main" away from the editor page hides the
// adjusted-pairs window. Other windows navigate freely.
bool guard_navigation(App& app, platform::Window& window, const platform::NavigationRequest& request);

}  // namespace tl::shell
