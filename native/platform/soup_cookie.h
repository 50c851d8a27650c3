// Cookie ↔ libsoup's SoupCookie, for this layer's own files (the HTTP client's
// jar and the webviews' cookie manager both hand out SoupCookies).
#pragma once

#include <libsoup/soup.h>

#include "platform/webview.h"

namespace tl::platform {

// A missing domain reads as empty, a missing path as "/", no expiry as a
// session cookie.
Cookie cookie_from_soup(SoupCookie* cookie);

// A new SoupCookie (free it with soup_cookie_free) with the cookie's name,
// value, domain, path, flags and expiry.
SoupCookie* new_soup_cookie(const Cookie& cookie);

}  // namespace tl::platform
