#include "platform/downloads_gtk.h"

#include <string>

#include "platform/dialogs.h"

namespace tl::platform {
namespace {

struct Watch {
  std::function<bool(WebKitWebView*)> from_main;
};

// The last extension of a proposed name ("Sans-Tessolume.ufo.zip" → "zip"),
// shown as the dialog's one filter.
FileFilter filter_for(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return {"Working copy", {name.substr(dot + 1)}};
}

// Asks where the download goes: a chosen path becomes its destination, a
// dismissed dialog cancels it. Runs on the main loop (the dialog runs its own).
gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  FileDialogRequest request;
  request.title = kDownloadDialogTitle;
  const std::string name = suggested ? suggested : "";
  if (!name.empty()) request.proposed_name = name;
  request.filter = filter_for(name);
  auto chosen = make_gtk_file_dialogs()->save_file(request);
  gchar* uri = chosen ? g_filename_to_uri(chosen->c_str(), nullptr, nullptr) : nullptr;
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The dialog has asked about replacing an existing file already.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view || !watch->from_main(view)) {
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void watch_downloads(WebKitWebContext* context, std::function<bool(WebKitWebView*)> from_main) {
  // Lives as long as the context, which lives as long as the application.
  auto* watch = new Watch{std::move(from_main)};
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), watch);
}

}  // namespace tl::platform
