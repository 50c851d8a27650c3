/*
 * Wires an application to doubles for its window, file dialogs and engine, so font tests run
 * without real ones. The constructor connects the doubles and signs the account in;
 * install_fake_preview then puts a scripted program beside the engine. That program is steered and
 * observed through two files in the same folder, a JSON configuration written here and a log read
 * back by preview_log, so a test can change its behaviour without installing it again.
 */
#include "engine/font_sandbox.h"

#include <fstream>
#include <stdexcept>

#include "engine/preview.h"
#include "projects/store.h"
#include "shell/account_status.h"

namespace tl::engine::testing {

namespace {
constexpr const char* kEmail = "designer@example.com";
}

FontSandbox::FontSandbox() : dialogs(std::make_shared<platform::ScriptedFileDialogs>()) {
  main = shell.add("main", "");
  // Drops any load recorded while the window was added, so tests compare only the navigation they
  // caused.
  main->loads.clear();
  box.app.shell = &shell;
  box.app.provide<platform::FileDialogs>(dialogs);
  box.app.provide(std::make_shared<ProjectsFolder>(ProjectsFolder{projects::projects_directory}));
  if (auto status = box.app.state<shell::AppState>().lock()) (**status).email = kEmail;
}

// The box outlives the shell, which is declared after it, so the app's pointer is cleared before
// the shell is destroyed.
FontSandbox::~FontSandbox() { box.app.shell = nullptr; }

void FontSandbox::install_fake_preview(const Json& config) {
  const fs::path fake = box.engine_path().parent_path() / "fake-preview";
  Json scenario = {{"preview-server", {{"exec", fake.string()}, {"exec_after_failures", 0}}}};
  for (const char* operation : {"preview-binary", "preview-ufo", "preview-glyphs", "inspect-binary", "inspect-ufo"})
    scenario[operation] = {{"exec", fake.string()}};
  box.install_fake(scenario);
  fs::copy_file(fs::path(TL_SOURCE_DIR) / "tests/native/engine/fakes/fake-preview", fake,
                fs::copy_options::overwrite_existing);
  fs::permissions(fake, fs::perms(0755));
  configure_fake_preview(config);
}

void FontSandbox::configure_fake_preview(const Json& config) {
  std::ofstream(box.engine_path().parent_path() / "fake-preview.json") << config.dump();
}

std::vector<Json> FontSandbox::preview_log() const {
  std::vector<Json> lines;
  // A missing log leaves the stream failed and the result empty, which is how tests see that
  // nothing ran.
  std::ifstream in(box.engine_path().parent_path() / "fake-preview.log");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(Json::parse(line));
  return lines;
}

fs::path FontSandbox::projects() const {
  auto& app = const_cast<shell::App&>(box.app);
  auto folder = projects::projects_directory(app);
  if (!folder) throw std::runtime_error(folder.error());
  return *folder;
}

fs::path FontSandbox::write(const std::string& name, const std::string& bytes) {
  const fs::path path = box.root / "files" / name;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void FontSandbox::sign_out() {
  if (auto status = box.app.state<shell::AppState>().lock()) (**status).email.clear();
}

std::vector<fs::path> work_folders(const EngineSandbox& box, const std::string& prefix) {
  std::vector<fs::path> found;
  // With an error code, a missing folder yields no entries instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(box.temp_dir(), ec))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  return found;
}

}  // namespace tl::engine::testing
