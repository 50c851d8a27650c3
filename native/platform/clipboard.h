// The system clipboard's text, for the page's "Paste pairs".
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tl::platform {

// What one read of the clipboard found.
struct ClipboardContent {
  bool available = false;             // false: there is no clipboard to read
  std::optional<std::string> bytes;   // the text's bytes as offered; nothing: no text
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Reads the clipboard's text. Main thread only: the GTK clipboard waits
  // for the owner's answer in a nested main loop.
  virtual ClipboardContent read_text() = 0;
};

// The GTK clipboard (the CLIPBOARD selection of the default display).
std::shared_ptr<Clipboard> make_gtk_clipboard();

// A double that answers what it was given and counts its reads.
class ScriptedClipboard : public Clipboard {
 public:
  void set(ClipboardContent content) {
    std::lock_guard<std::mutex> guard(mutex_);
    content_ = std::move(content);
  }
  int reads() {
    std::lock_guard<std::mutex> guard(mutex_);
    return reads_;
  }
  ClipboardContent read_text() override {
    std::lock_guard<std::mutex> guard(mutex_);
    ++reads_;
    return content_;
  }

 private:
  std::mutex mutex_;
  ClipboardContent content_{true, std::nullopt};
  int reads_ = 0;
};

}  // namespace tl::platform
