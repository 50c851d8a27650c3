// Page downloads of the GTK shell: a download that a page of window "main"
// starts asks where to save it; every other download is cancelled.
#pragma once

#include <functional>

#include <webkit2/webkit2.h>

namespace tl::platform {

inline constexpr const char* kDownloadDialogTitle = "Export Working Copy";

// Watches the downloads of `context`; `from_main` tells whether a view is
// the one of window "main".
void watch_downloads(WebKitWebContext* context, std::function<bool(WebKitWebView*)> from_main);

}  // namespace tl::platform
