// Native open and save file dialogs: a title, an optional proposed file name
// and one filter; each answers the chosen path, or nothing when dismissed.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tl::platform {

// One filter: its label and the extensions it shows (without the dot,
// matched in any case).
struct FileFilter {
  std::string label;
  std::vector<std::string> extensions;
};

struct FileDialogRequest {
  std::string title;
  std::optional<std::string> proposed_name;  // save dialogs: the file name offered
  FileFilter filter;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Each shows its dialog (over the application's active window) and waits
  // for the designer's answer. Callable from any thread; off the main thread
  // the dialog runs on the main loop while the caller waits.
  virtual std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) = 0;
};

// The GTK file choosers.
std::shared_ptr<FileDialogs> make_gtk_file_dialogs();

// A double that answers from a queue (nothing, as a dismissal, once the
// queue is empty) and records every dialog it was asked to show.
class ScriptedFileDialogs : public FileDialogs {
 public:
  enum class Kind { open, save };
  struct Shown {
    Kind kind;
    FileDialogRequest request;
  };

  // Queues the answer of the next dialog: a path, or nothing (dismissed).
  void answer(std::optional<std::filesystem::path> path);
  std::vector<Shown> shown();

  std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override;

 private:
  std::optional<std::filesystem::path> next(Kind kind, const FileDialogRequest& request);
  std::mutex mutex_;
  std::vector<std::optional<std::filesystem::path>> answers_;
  std::size_t answered_ = 0;
  std::vector<Shown> shown_;
};

}  // namespace tl::platform
