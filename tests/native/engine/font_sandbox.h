// The engine sandbox for font intake and preview tests: a signed-in account
// whose projects folder the previews find, window "main" in an in-memory
// shell, the scripted file dialogs, and the fake engine whose preview and
// inspection operations are played by fakes/fake-preview.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_sandbox.h"
#include "platform/dialogs.h"
#include "shell/fake_shell.h"

namespace tl::engine::testing {

class FontSandbox {
 public:
  FontSandbox();
  ~FontSandbox();

  EngineSandbox box;
  tl::testing::FakeShell shell;
  std::shared_ptr<tl::testing::FakeWindow> main;
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs;
  shell::App& app() { return box.app; }

  // The fake engine with every preview and inspection operation played by
  // fake-preview, configured with `config` (see that file).
  void install_fake_preview(const Json& config = Json::object());
  void configure_fake_preview(const Json& config);
  // fake-preview's log: {"mode", "operation", "arguments"} per request or run.
  std::vector<Json> preview_log() const;

  // The account's projects folder.
  fs::path projects() const;
  // Writes a file under the sandbox and gives its path.
  fs::path write(const std::string& name, const std::string& bytes);
  // Empties the account status's e-mail: projects are then out of reach.
  void sign_out();
};

// Folders in the private temporary folder whose names begin with `prefix`.
std::vector<fs::path> work_folders(const EngineSandbox& box, const std::string& prefix);

}  // namespace tl::engine::testing
