#include "stand_in.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "context/context.h"
#include "platform/http.h"
#include "shell/account_status.h"
#include "shell/keychain.h"
#include "shell/service_client.h"

extern char** environ;

namespace tl::testing {
namespace {

const std::string kCertificates = std::string(TL_BUILD_DIR) + "/service-ca";

}  // namespace

StandIn& StandIn::shared() {
  static StandIn instance;
  return instance;
}

StandIn::StandIn() {
  char pattern[] = "/tmp/tl-session-test-XXXXXX";
  folder_ = mkdtemp(pattern);
  std::string port_file = folder_ + "/port";
  std::string log_file = folder_ + "/service.log";
  std::vector<std::string> args = {
      std::string(TL_SOURCE_DIR) + "/outside/service/tessolume-service",
      "--port", "0",
      "--data", folder_ + "/data",
      "--cert", kCertificates + "/server.pem",
      "--key", kCertificates + "/server.key",
      "--port-file", port_file,
      "--google-lifetime", "3600",
  };
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("the stand-in service could not be started");
  pid_ = pid;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(port_file);
    if (in >> port_ && port_ > 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("the stand-in service did not start; see " + log_file);
}

StandIn::~StandIn() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

Json StandIn::control(const std::string& method, const std::string& name, const Json& body) {
  platform::HttpClientOptions options;
  options.trusted_ca_files = {kCertificates + "/ca.pem"};
  auto client = platform::make_http_client(options);
  platform::HttpRequest request;
  request.method = method;
  request.url = root() + "__control/" + name;
  if (!body.is_null()) request.json(body);
  auto result = client->send(request);
  if (!result) {
    ADD_FAILURE() << "control " << name << ": " << result.error;
    return nullptr;
  }
  EXPECT_EQ(result.response->status, 200) << name << ": " << result.response->body;
  return Json::parse(result.response->body, nullptr, false);
}

Json StandIn::reset() { return control("POST", "reset")["demo"]; }

std::vector<Json> StandIn::requests(const std::string& path) {
  Json answer = control("GET", "requests?path=" + path);
  std::vector<Json> out;
  for (const Json& r : answer["requests"]) out.push_back(r);
  return out;
}

void StandIn::script(const Json& spec) { control("POST", "script", spec); }

std::string StandIn::seed_session(const std::string& email) {
  Json answer = control("POST", "seed", {{"sessions", {{{"email", email}}}}});
  return answer["sessions"][0]["cookie"].get<std::string>();
}

Json header_list(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  Json list = Json::array();
  for (const auto& [name, value] : pairs) list.push_back(Json::array({name, value}));
  return list;
}

namespace {
platform::WindowSpec main_spec() {
  platform::WindowSpec spec;
  spec.label = "main";
  return spec;
}
}  // namespace

LimitedCookieWindow::LimitedCookieWindow(FakeShell* shell, int accepted)
    : FakeWindow(shell, main_spec()), accepted_(accepted) {}

bool LimitedCookieWindow::set_cookie(const platform::Cookie& cookie) {
  if (accepted_ == 0) return false;
  --accepted_;
  return FakeWindow::set_cookie(cookie);
}

std::string logged_header(const Json& request, const std::string& name) {
  for (const Json& pair : request["headers"]) {
    std::string key = pair[0];
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return pair[1];
  }
  return "";
}

SessionApp::SessionApp(const std::string& service_host)
    : keychain(std::make_shared<platform::MemoryKeychain>()),
      opener(std::make_shared<platform::RecordingUrlOpener>()) {
  app.config = context::build_app_context().config;
  app.config.service_host = service_host;
  app.shell = &shell;
  shell::SECURE_STATE_CACHE.restart(keychain);
  app.register_state<shell::AppState>(shell::signed_out_status(shell::device_id()));
  app.provide<platform::UrlOpener>(opener);
  main = shell.add("main", "tessolume://app/index.html");
}

// Later code in the same process never reaches the user's real keyring.
SessionApp::~SessionApp() {
  shell::SECURE_STATE_CACHE.restart(std::make_shared<platform::MemoryKeychain>());
}

shell::AccountStatus SessionApp::status() {
  auto lock = app.state<shell::AppState>().lock();
  return lock ? **lock : shell::empty_account_status();
}

}  // namespace tl::testing
