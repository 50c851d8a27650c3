// A private application for engine tests: its own resources and temporary
// folders, the shared states, the real process runner, and either the fake
// engine (fakes/fake-engine with a scenario) or the real one from the build.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"

namespace tl::engine::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class EngineSandbox {
 public:
  EngineSandbox();
  ~EngineSandbox();
  EngineSandbox(const EngineSandbox&) = delete;
  EngineSandbox& operator=(const EngineSandbox&) = delete;

  shell::App app;
  fs::path root;

  fs::path engine_path() const;
  fs::path temp_dir() const { return app.paths.temp_dir; }
  fs::path cache_dir() const { return temp_dir() / "tessolume-autokern-cache"; }

  // Puts the fake engine in place with this scenario.
  void install_fake(const Json& scenario);
  // Changes the scenario of the installed fake.
  void set_scenario(const Json& scenario);
  // Points the resources folder at the build's own, with the real engine.
  void use_real_engine();

  // The fake's start log ({"argv", "pid"}) and its workers' events.
  std::vector<Json> calls() const;
  std::vector<Json> events() const;
  // Starts of the fake with this operation as first argument.
  int starts(const std::string& operation) const;
  // Waits up to five seconds for `count` such starts (a worker's start is
  // logged by the worker itself, after the runner has returned).
  int wait_for_starts(const std::string& operation, int count) const;
};

// The real engine in the build tree, and whether it answers "health".
fs::path real_engine_path();
bool real_engine_ready();
// Whether the real engine's Autokern is there (not just its command line).
bool real_autokern_ready();

// The path of a fixture Glyphs source of the shared fixtures.
fs::path shared_fixture(const std::string& name);

// The command's answer through the command table, as the bridge gives it.
struct CommandAnswer {
  bool ok;
  Json value;
  std::string error;
};
CommandAnswer call_command(shell::App& app, const std::string& name, const Json& args);

std::string read_file(const fs::path& path);

}  // namespace tl::engine::testing
