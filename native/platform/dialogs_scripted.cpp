/*
 * Answers file dialogs from a queue instead of showing them. Open and save requests share that
 * queue and go through next(), which hands the answers out in order under one mutex.
 */
#include "platform/dialogs.h"

namespace tl::platform {

void ScriptedFileDialogs::answer(std::optional<std::filesystem::path> path) {
  std::lock_guard<std::mutex> guard(mutex_);
  answers_.push_back(std::move(path));
}

std::vector<ScriptedFileDialogs::Shown> ScriptedFileDialogs::shown() {
  std::lock_guard<std::mutex> guard(mutex_);
  return shown_;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::next(Kind kind,
                                                                const FileDialogRequest& request) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Recorded first, so a request that finds the queue used up is still listed.
  shown_.push_back({kind, request});
  if (answered_ >= answers_.size()) return std::nullopt;
  return answers_[answered_++];
}

std::optional<std::filesystem::path> ScriptedFileDialogs::open_file(const FileDialogRequest& request) {
  return next(Kind::open, request);
}

std::optional<std::filesystem::path> ScriptedFileDialogs::save_file(const FileDialogRequest& request) {
  return next(Kind::save, request);
}

}  // namespace tl::platform
