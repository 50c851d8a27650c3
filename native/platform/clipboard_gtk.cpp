#include <gtk/gtk.h>

#include "platform/clipboard.h"

namespace tl::platform {
namespace {

class GtkClipboardReader : public Clipboard {
 public:
  ClipboardContent read_text() override {
    ClipboardContent content;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return content;
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return content;
    content.available = true;
    // The UTF8_STRING target's bytes as the owner sent them, so that text
    // which is not UTF-8 is told apart from no text; other text targets
    // (STRING, TEXT…) through GTK's own conversion.
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("UTF8_STRING"));
    if (data) {
      gint length = 0;
      const guchar* raw = gtk_selection_data_get_data_with_length(data, &length);
      if (raw && length >= 0 && gtk_selection_data_get_format(data) == 8)
        content.bytes = std::string(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length));
      gtk_selection_data_free(data);
      if (content.bytes) return content;
    }
    if (gchar* text = gtk_clipboard_wait_for_text(clipboard)) {
      content.bytes = std::string(text);
      g_free(text);
    }
    return content;
  }
};

}  // namespace

std::shared_ptr<Clipboard> make_gtk_clipboard() { return std::make_shared<GtkClipboardReader>(); }

}  // namespace tl::platform
