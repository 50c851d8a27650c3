/*
 * Shows GTK's native file choosers and turns the outcome into a path or nothing. Both dialog
 * methods go through run_chooser: on the main thread it runs the dialog in a nested loop, while
 * any other thread posts the work there and blocks on a future that on_response fulfils. A caller
 * off the main thread therefore depends on a running main loop.
 */
#include <gtk/gtk.h>

#include <future>

#include "platform/dialogs.h"
#include "platform/runtime.h"

namespace tl::platform {
namespace {

using Answer = std::optional<std::filesystem::path>;

// "*.[gG][lL][yY][pP][hH][sS]": GTK matches patterns case by case.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  // A character without case is copied as it is: "mp3" gives "*.[mM][pP]3".
  for (char c : extension) {
    const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
    if (lower == upper) {
      pattern += c;
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

// The window the dialog belongs to: the active one, else the first shown.
GtkWindow* dialog_parent() {
  GtkWindow* parent = nullptr;
  // The list is ours to free; the windows in it are not.
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
        !gtk_widget_get_visible(GTK_WIDGET(window)))
      continue;
    if (gtk_window_is_active(window)) {
      parent = window;
      break;
    }
    if (!parent) parent = window;
  }
  g_list_free(windows);
  return parent;
}

GtkFileChooserNative* make_chooser(GtkFileChooserAction action, const FileDialogRequest& request) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.title.c_str(), dialog_parent(), action, saving ? "_Save" : "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // Without extensions no filter is added, so the chooser shows every file.
  if (!request.filter.extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter.label.c_str());
    for (const auto& extension : request.filter.extensions)
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
  }
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (request.proposed_name)
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), request.proposed_name->c_str());
  }
  return chooser;
}

// Any response but acceptance counts as dismissed, and so does a choice that has no local file
// name.
Answer chosen_path(GtkFileChooserNative* chooser, gint response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  if (!name) return std::nullopt;
  std::filesystem::path path(name);
  g_free(name);
  return path;
}

// Carries the promise from the waiting thread to on_response, which deletes it.
struct Waiting {
  std::promise<Answer> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  auto* chooser = GTK_FILE_CHOOSER_NATIVE(dialog);
  // The path is read while the chooser still exists; setting it wakes the thread blocked in
  // run_chooser.
  waiting->answer.set_value(chosen_path(chooser, response));
  delete waiting;
  g_object_unref(chooser);
}

Answer run_chooser(GtkFileChooserAction action, const FileDialogRequest& request) {
  if (on_main_thread()) {
    // Called from the main loop itself: the dialog runs its own loop.
    GtkFileChooserNative* chooser = make_chooser(action, request);
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
    Answer answer = chosen_path(chooser, response);
    g_object_unref(chooser);
    return answer;
  }
  auto* waiting = new Waiting;
  auto answer = waiting->answer.get_future();
  // The request is copied into the task, and `waiting` passes to on_response, so this function
  // must not touch it again.
  post_to_main([action, request, waiting] {
    GtkFileChooserNative* chooser = make_chooser(action, request);
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), waiting);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
  return answer.get();
}

class GtkFileDialogs : public FileDialogs {
 public:
  Answer open_file(const FileDialogRequest& request) override {
    return run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, request);
  }
  Answer save_file(const FileDialogRequest& request) override {
    return run_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, request);
  }
};

}  // namespace

std::shared_ptr<FileDialogs> make_gtk_file_dialogs() { return std::make_shared<GtkFileDialogs>(); }

}  // namespace tl::platform
