#include "shell/navigation.h"

#include <glib.h>

#include "context/context.h"
#include "shell/windows.h"

namespace tl::shell {
namespace {

struct ParsedUrl {
  std::string scheme;
  std::string path;
};

std::optional<ParsedUrl> parse_url(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  ParsedUrl url;
  const char* scheme = g_uri_get_scheme(uri);
  const char* path = g_uri_get_path(uri);
  if (scheme) {
    gchar* lower = g_ascii_strdown(scheme, -1);
    url.scheme = lower;
    g_free(lower);
  }
  url.path = path ? path : "";
  g_uri_unref(uri);
  return url;
}

}  // namespace

bool guard_navigation(App& app, platform::Window& window, const platform::NavigationRequest& request) {
  if (window.label() != kMainWindow) return true;
  // A page never opens windows of its own.
  if (request.new_window) return false;
  std::optional<ParsedUrl> url = parse_url(request.url);
  // The adjusted-pairs window belongs to the editor page: it is hidden (not
  // closed) whenever main heads elsewhere, also when that navigation is refused.
  if (!url || url->path != "/editor.html") {
    if (platform::WindowPtr adjust = app.window(kAdjustPairWindow)) adjust->hide();
  }
  if (!url) return false;
  // The pages are served only on the page scheme, so there is no page host
  // name that another scheme could reach them under.
  return url->scheme == "data" || url->scheme == "about" || url->scheme == context::kPageScheme;
}

}  // namespace tl::shell
