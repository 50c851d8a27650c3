/*
 * Starts a service process for the tests and drives it with HTTPS requests under /__control/,
 * which reset it, seed sessions, script replies and read back its request log. SessionApp builds
 * an application handle that by default points at that process, with test doubles for the shell,
 * keychain and URL opener. The process is shared by the whole executable, so what one test leaves
 * in it stays for the next until reset() is called.
 */
#include "stand_in.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "context/context.h"
#include "platform/http.h"
#include "shell/account_status.h"
#include "shell/keychain.h"
#include "service_process.h"
#include "shell/service_client.h"

namespace tl::testing {

StandIn& StandIn::shared() {
  static StandIn instance;
  return instance;
}

StandIn::StandIn() {
  char pattern[] = "/tmp/tl-session-test-XXXXXX";
  // mkdtemp rewrites the X's of its argument in place, so the pattern has to be a writable array
  // and not a pointer to a literal.
  folder_ = mkdtemp(pattern);
  port_ = start_service_process(folder_, {"--google-lifetime", "3600"}, pid_);
}

StandIn::~StandIn() {
  // The process is stopped before its folder goes, so that it is not still using the files being
  // removed. The error_code overload keeps a file system error from being thrown out of a
  // destructor.
  stop_service_process(pid_);
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

Json StandIn::control(const std::string& method, const std::string& name, const Json& body) {
  platform::HttpClientOptions options;
  options.trusted_ca_files = {service_certificates() + "/ca.pem"};
  auto client = platform::make_http_client(options);
  platform::HttpRequest request;
  request.method = method;
  request.url = root() + "__control/" + name;
  if (!body.is_null()) request.json(body);
  auto result = client->send(request);
  // Without a reply there is no response to read, so the failure is recorded and null returned. A
  // reply with another status also fails the test but is still parsed; a body that is not JSON
  // gives a discarded value, since exceptions are switched off.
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
  // The brace depth decides the JSON: the inner pair makes an object and the braces around it a
  // list of one, giving {"sessions":[{"email":"..."}]}.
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
  // With accepted = 2 the first two writes reach the shared store and the third returns false and
  // stores nothing.
  if (accepted_ == 0) return false;
  --accepted_;
  return FakeWindow::set_cookie(cookie);
}

std::string logged_header(const Json& request, const std::string& name) {
  for (const Json& pair : request["headers"]) {
    std::string key = pair[0];
    // The lengths are compared first because std::equal reads as many characters of name as key
    // has, and would run past a shorter name.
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
  // The cache outlives a single SessionApp, so each new handle points it at its own keychain
  // before the state is registered.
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
