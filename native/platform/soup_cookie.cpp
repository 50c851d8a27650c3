/*
 * Converts cookies in both directions between the layer's own struct and libsoup's object, with an
 * absent expiry standing for a session cookie on either side.
 */
#include "platform/soup_cookie.h"

namespace tl::platform {

Cookie cookie_from_soup(SoupCookie* c) {
  Cookie cookie;
  cookie.name = soup_cookie_get_name(c);
  cookie.value = soup_cookie_get_value(c);
  // A std::string cannot be assigned a null pointer, hence the fallback.
  cookie.domain = soup_cookie_get_domain(c) ? soup_cookie_get_domain(c) : "";
  cookie.path = soup_cookie_get_path(c) ? soup_cookie_get_path(c) : "/";
  cookie.secure = soup_cookie_get_secure(c);
  cookie.http_only = soup_cookie_get_http_only(c);
  if (GDateTime* expires = soup_cookie_get_expires(c))
    cookie.expires = g_date_time_to_unix(expires);
  return cookie;
}

SoupCookie* new_soup_cookie(const Cookie& cookie) {
  // Max-age -1 makes a session cookie; an expiry, if there is one, is set below.
  SoupCookie* c = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                  cookie.path.c_str(), -1);
  soup_cookie_set_secure(c, cookie.secure);
  soup_cookie_set_http_only(c, cookie.http_only);
  if (cookie.expires) {
    GDateTime* when = g_date_time_new_from_unix_utc(*cookie.expires);
    soup_cookie_set_expires(c, when);
    // The cookie holds its own reference to the date.
    g_date_time_unref(when);
  }
  return c;
}

}  // namespace tl::platform
