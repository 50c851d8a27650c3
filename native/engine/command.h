// The engine executable and the rules that every one-shot engine run shares:
// finding the engine, its failure text, page file names made safe for it, the
// font size limit and the per-request work folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"
#include "shell/app.h"
#include "shell/utf8.h"

namespace tl::engine {

// The engine's file name: named by the build's target triple.
extern const char* const kEngineFileName;

inline constexpr const char* kEngineMissing = "The local font engine is missing: ";

// Fonts handed to the engine are at most 110 MiB; exactly that is accepted.
inline constexpr std::uint64_t kFontSizeLimit = 115'343'360;
inline bool font_size_allowed(std::uint64_t size) { return size <= kFontSizeLimit; }

// The process runner the application provides (the GIO one when none is).
std::shared_ptr<platform::ProcessRunner> process_runner(shell::App& app);

// A command for the engine executable without arguments, or
// "The local font engine is missing: <path>" when it is not a regular file.
platform::Result<platform::ProcessCommand> local_engine_command(shell::App& app);

// The engine argument that stands for the text of its standard input. Text
// that a page sends (a selection, a master id) goes to the engine this way,
// never on the command line, whose length the system limits.
inline constexpr const char* kStdinArgument = "--stdin";

// A one-shot run: the engine command with `arguments` appended, run to
// completion with `input` on its standard input.
platform::Result<platform::ProcessOutput> run_engine_once(shell::App& app,
                                                          std::vector<std::string> arguments,
                                                          std::string_view input = {});

// What a failed one-shot run shows: its trimmed standard error, else
// `fixed_sentence`.
std::string engine_failure_text(const platform::ProcessOutput& output,
                                const std::string& fixed_sentence);

// The engine input name for a page's file name: every Unicode scalar that is
// not an ASCII letter, digit, ".", "-" or "_" becomes one "_".
std::string sanitize_file_name(std::string_view name);

// A path as text, invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// A work folder of one request, "<prefix><uuid>" directly in the private
// temporary folder; removed with everything in it when the object goes.
class WorkFolder {
 public:
  // `prefix` is "tessolume-preview-", "tessolume-inspect-" or "tessolume-export-".
  static platform::Result<std::unique_ptr<WorkFolder>> create(shell::App& app,
                                                             const std::string& prefix);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace tl::engine
