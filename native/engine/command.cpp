/*
 * Locates the engine executable, runs it once and supplies the file name and folder helpers around
 * such a run. run_engine_once joins local_engine_command and process_runner; a caller that must
 * clean up or add arguments itself, as the Autokern fallback does, uses the two directly. A
 * returned output only means that the run took place, so callers still have to check its success
 * and can then turn a failure into text with engine_failure_text.
 */
#include "engine/command.h"

#include <sys/stat.h>

#include <optional>
#include <system_error>

#include "engine/temp_folder.h"
#include "platform/random.h"
#include "shell/keychain.h"

namespace tl::engine {

#if defined(__x86_64__)
#define TL_ENGINE_ARCH "x86_64"
#elif defined(__aarch64__)
#define TL_ENGINE_ARCH "aarch64"
#else
#error "unknown target architecture"
#endif

// The adjacent literals join at compile time, for example to
// "tessolume-engine-x86_64-unknown-linux-gnu".
const char* const kEngineFileName = "tessolume-engine-" TL_ENGINE_ARCH "-unknown-linux-gnu";

std::shared_ptr<platform::ProcessRunner> process_runner(shell::App& app) {
  // A runner registered with the application takes precedence, which allows it to be replaced.
  auto runner = app.service<platform::ProcessRunner>();
  return runner ? runner : platform::gio_process_runner();
}

platform::Result<platform::ProcessCommand> local_engine_command(shell::App& app) {
  if (app.paths.resources_dir.empty())
    return platform::Failure{"The application resources folder could not be found."};
  const std::filesystem::path path =
      std::filesystem::path(app.paths.resources_dir) / "engines" / kEngineFileName;
  std::error_code ec;
  // status follows links, so a link to a regular file is accepted. With the error code, an
  // unreadable path counts as missing instead of throwing.
  if (!std::filesystem::is_regular_file(std::filesystem::status(path, ec)))
    return platform::Failure{kEngineMissing + path.string()};
  return platform::ProcessCommand{path.string(), {}};
}

platform::Result<platform::ProcessOutput> run_engine_once(shell::App& app,
                                                          std::vector<std::string> arguments,
                                                          std::string_view input) {
  auto command = local_engine_command(app);
  if (!command) return platform::Failure{command.error()};
  command->arguments = std::move(arguments);
  return process_runner(app)->run(*command, input);
}

std::string engine_failure_text(const platform::ProcessOutput& output,
                                const std::string& fixed_sentence) {
  // Standard error may hold any bytes, hence the lossy reading. Output of white space alone counts
  // as empty and gives the fixed sentence.
  std::string text = shell::trim_unicode_white_space(shell::utf8_lossy(output.standard_error));
  return text.empty() ? fixed_sentence : text;
}

namespace {

bool keeps_in_file_name(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    // The call moves `pos` forward, which is why the loop has no step of its own. Bytes that are
    // no valid scalar give no value and become "_" too. The cast loses nothing, as only ASCII
    // passes the test: "Ä b.ttf" becomes "__b.ttf".
    auto c = shell::next_utf8_scalar(name, pos);
    out += c && keeps_in_file_name(*c) ? static_cast<char>(*c) : '_';
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return shell::utf8_lossy(path.native()); }

platform::Result<std::unique_ptr<WorkFolder>> WorkFolder::create(shell::App& app,
                                                                const std::string& prefix) {
  auto temp = private_temp_dir(app);
  if (!temp) return platform::Failure{temp.error()};
  auto path = *temp / (prefix + platform::new_uuid_v4());
  // mkdir fails when the path already exists, so the folder is new and open to its owner only.
  if (::mkdir(path.c_str(), 0700) != 0)
    return platform::Failure{"The engine work folder could not be created."};
  // The object is made only after mkdir has succeeded, so the destructor never removes a folder
  // that this call did not create. The private constructor rules out make_unique.
  return std::unique_ptr<WorkFolder>(new WorkFolder(std::move(path)));
}

WorkFolder::~WorkFolder() {
  // The error code form keeps a failed removal from throwing out of the destructor; what could not
  // be removed stays on disk.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tl::engine
