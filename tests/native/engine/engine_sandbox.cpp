/*
 * Builds a throwaway application around one temporary folder and gives tests a fake or real engine
 * to run in it. The constructor sets the paths and registers the states before a command can ask
 * for them; install_fake or use_real_engine then decides what engine_path() leads to. The fake's
 * scenario and its logs are files beside it, and calls(), events() and starts() read those logs
 * back. call_command runs a registered command on such an application, and the destructor ends the
 * workers before it deletes the folder.
 */
#include "engine/engine_sandbox.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/command.h"
#include "engine/register.h"
#include "engine/states.h"
#include "export/register.h"
#include "pairs/states.h"
#include "platform/process.h"
#include "shell/account_status.h"
#include "shell/commands.h"

namespace tl::engine::testing {

EngineSandbox::EngineSandbox() {
  std::string pattern = (fs::temp_directory_path() / "tl-engine-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  root = pattern;
  app.paths.resources_dir = (root / "resources").string();
  // This folder itself is not created, only its parent "tmp" below, so tests can watch
  // private_temp_dir make it or put something else in its place.
  app.paths.temp_dir = (root / "tmp" / ("tessolume-" + std::to_string(::getuid()))).string();
  app.paths.data_dir = (root / "data").string();
  app.paths.cache_dir = (root / "cache").string();
  fs::create_directories(root / "tmp");
  app.register_state<shell::AppState>(shell::signed_out_status("test-device"));
  app.register_state<PendingFontState>();
  app.register_state<PersistentAutokernState>();
  app.register_state<PersistentPreviewState>();
  app.register_state<pairs::PairAdjustmentState>();
  app.register_state<pairs::PairAdjustmentTraceState>();
  app.register_state<pairs::PairAdjustmentProjectState>();
  app.provide<platform::ProcessRunner>(platform::gio_process_runner());
}

EngineSandbox::~EngineSandbox() {
  // Dropping the workers closes their input, so they end by themselves.
  if (auto slot = app.state<PersistentAutokernState>().lock()) (**slot).reset();
  if (auto slot = app.state<PersistentPreviewState>().lock()) (**slot).reset();
  // The error code keeps remove_all from throwing in a destructor. Only root goes, so a build that
  // use_real_engine pointed to stays.
  std::error_code ec;
  fs::remove_all(root, ec);
}

fs::path EngineSandbox::engine_path() const {
  return fs::path(app.paths.resources_dir) / "engines" / kEngineFileName;
}

void EngineSandbox::install_fake(const Json& scenario) {
  // Not to be called after use_real_engine: engine_path() then lies in the build and the copy
  // would replace the real engine.
  fs::create_directories(engine_path().parent_path());
  fs::copy_file(fs::path(TL_SOURCE_DIR) / "tests/native/engine/fakes/fake-engine", engine_path(),
                fs::copy_options::overwrite_existing);
  fs::permissions(engine_path(), fs::perms(0755));
  set_scenario(scenario);
}

void EngineSandbox::set_scenario(const Json& scenario) {
  std::ofstream(engine_path().parent_path() / "fake-scenario.json") << scenario.dump();
}

void EngineSandbox::use_real_engine() {
  app.paths.resources_dir = (fs::path(TL_BUILD_DIR) / "share" / "tessolume").string();
}

namespace {
// A log that does not exist yet gives an empty list, so starts() is 0 for an engine that never
// ran.
std::vector<Json> json_lines(const fs::path& path) {
  std::vector<Json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(Json::parse(line));
  return lines;
}
}  // namespace

std::vector<Json> EngineSandbox::calls() const {
  return json_lines(engine_path().parent_path() / "fake-calls.log");
}

std::vector<Json> EngineSandbox::events() const {
  return json_lines(engine_path().parent_path() / "fake-events.log");
}

int EngineSandbox::starts(const std::string& operation) const {
  int count = 0;
  for (const auto& call : calls())
    if (!call["argv"].empty() && call["argv"][0] == operation) ++count;
  return count;
}

int EngineSandbox::wait_for_starts(const std::string& operation, int count) const {
  int seen = starts(operation);
  for (int i = 0; i < 100 && seen < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = starts(operation);
  }
  // May still be below count after the 100 waits of 50 ms, so the caller has to compare it.
  return seen;
}

fs::path real_engine_path() {
  return fs::path(TL_BUILD_DIR) / "share" / "tessolume" / "engines" / kEngineFileName;
}

bool real_engine_ready() {
  // Static, so the engine is started at most once per test process, however many tests ask.
  static const bool ready = [] {
    platform::ProcessCommand command{real_engine_path().string(), {"health"}};
    if (!fs::is_regular_file(real_engine_path())) return false;
    auto run = platform::gio_process_runner()->run(command, {});
    return run && run->success();
  }();
  return ready;
}

bool real_autokern_ready() {
  const fs::path package = real_engine_path().parent_path() / "tessolume_engine";
  return real_engine_ready() &&
         (fs::exists(package / "autokern.py") || fs::exists(package / "autokern" / "__init__.py"));
}

// The shared fixtures beside the checkout, or in the workplace.
fs::path shared_fixture(const std::string& name) {
  fs::path beside = fs::path(TL_SOURCE_DIR).parent_path() / "shared" / "fixtures" / name;
  if (fs::exists(beside)) return beside;
  return fs::path("/work/shared/fixtures") / name;
}

CommandAnswer call_command(shell::App& app, const std::string& name, const Json& args) {
  // Built at the first call and shared by all sandboxes; the application is passed in with each
  // call.
  static shell::CommandTable table = [] {
    shell::CommandTable t;
    register_commands(t);
    exporting::register_commands(t);
    return t;
  }();
  const shell::CommandSpec* spec = table.find(name);
  if (!spec) throw std::logic_error("no command " + name);
  auto answer = shell::run_command(*spec, app, nullptr, args);
  return {answer.ok, answer.value, answer.error};
}

// A file that cannot be opened gives an empty string, so callers have to check for that.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace tl::engine::testing
