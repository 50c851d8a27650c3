// A private application for the project tests: its own data, temporary and
// resources folders, a signed-in account status, the pending-font state, an
// in-memory shell with window "main" holding the member's session cookie,
// and a stand-in service of its own on a free loopback port.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "projects/store.h"
#include "shell/app.h"
#include "shell/fake_shell.h"

namespace tl::projects::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The stand-in service process, started once per test process.
class StandInService {
 public:
  static StandInService& shared();
  // A stand-in that was never started (for sandboxes without a service).
  static StandInService& none();
  ~StandInService();

  int port() const { return port_; }
  std::string host() const { return "localhost:" + std::to_string(port_); }
  std::string ca_file() const;

  // One control request ("/__control/<path>"); the reply's JSON.
  Json control(const std::string& method, const std::string& path, const Json& body = nullptr);
  void reset() { control("POST", "reset"); }
  // Logged requests to one service path, oldest first.
  std::vector<Json> requests(const std::string& path, const std::string& method = "");
  // The next request to `path` gets this reply (see the service's README).
  void script(const Json& script) { control("POST", "script", script); }
  // Stops the process; requests fail to connect from then on.
  void stop();

 private:
  StandInService();
  struct NotStarted {};
  explicit StandInService(NotStarted) {}
  fs::path folder_;
  int pid_ = -1;
  int port_ = 0;
};

class ProjectSandbox {
 public:
  enum class Mode {
    signed_in,   // the demo account's e-mail and a member session cookie
    signed_out,  // no e-mail, no cookie
    offline,     // the demo e-mail without a service: nothing is started
  };
  explicit ProjectSandbox(Mode mode = Mode::signed_in);
  explicit ProjectSandbox(bool signed_in) : ProjectSandbox(signed_in ? Mode::signed_in : Mode::signed_out) {}
  ~ProjectSandbox();
  ProjectSandbox(const ProjectSandbox&) = delete;
  ProjectSandbox& operator=(const ProjectSandbox&) = delete;

  shell::App app;
  tl::testing::FakeShell shell;
  std::shared_ptr<tl::testing::FakeWindow> main;
  StandInService& service;  // only used in the online modes
  fs::path root;
  std::string email;

  fs::path projects() const;
  fs::path project(const std::string& id) const { return projects() / id; }
  // Writes a project folder directly: project.json (pretty form) and, when
  // given, source.font.
  void put_project(const LocalProjectSummary& project,
                   const std::optional<std::string>& font = std::nullopt);
  LocalProjectSummary read_project(const std::string& id) const;

  // The real engine of the build.
  void use_real_engine();
  // A small script in place of the engine: `script_body` is a POSIX shell
  // script body; "$1" is the operation, "$2" the font path.
  void use_fake_engine(const std::string& script_body);

  // Removes the window's service cookies.
  void sign_out_cookies();
};

// "localhost:<port>" of a loopback port on which nothing listens.
std::string closed_service_host();

// Logged POST bodies of the registry, by project identifier.
std::map<std::string, Json> registry_publishes(StandInService& service);

// A summary with the required fields set.
LocalProjectSummary summary(const std::string& id, const std::string& name, std::uint64_t updated_at);

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& bytes);
std::string base64(const std::string& bytes);
// A shared fixture font: a Glyphs source of ../shared/fixtures/glyphs.
fs::path glyphs_fixture(const std::string& name);

// The command's answer through the registered command table.
struct CommandAnswer {
  bool ok;
  Json value;
  std::string error;
  nlohmann::ordered_json ordered = nullptr;  // the value with its keys as answered
};
CommandAnswer call_command(shell::App& app, const platform::WindowPtr& window,
                           const std::string& name, const Json& args);

}  // namespace tl::projects::testing
