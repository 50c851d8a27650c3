// The stand-in web service for the session tests: one process per test
// executable on a free port, over HTTPS with the certificate authority that
// the application's configuration trusts, driven through its control
// interface. And an application handle wired to it with test doubles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/keychain.h"
#include "platform/url_opener.h"
#include "shell/account_status.h"
#include "shell/app.h"
#include "shell/fake_shell.h"

namespace tl::testing {

using Json = nlohmann::json;

class StandIn {
 public:
  // Started on first use, stopped when the test executable ends.
  static StandIn& shared();

  int port() const { return port_; }
  std::string host() const { return "localhost:" + std::to_string(port_); }
  std::string root() const { return "https://" + host() + "/"; }

  // One control request; the reply's JSON (fails the test on a non-200).
  Json control(const std::string& method, const std::string& name, const Json& body = nullptr);
  // Resets the store, the request log and the scripted replies; the demo account.
  Json reset();
  // The logged requests to one endpoint path (no leading "/").
  std::vector<Json> requests(const std::string& path);
  // Scripts the next reply of an endpoint (see the service's control README).
  void script(const Json& spec);
  // A member session for an account; its cookie value.
  std::string seed_session(const std::string& email);

  ~StandIn();

 private:
  StandIn();
  int pid_ = -1;
  int port_ = 0;
  std::string folder_;
};

// Scripted reply headers as a list, so that a name may repeat.
Json header_list(std::initializer_list<std::pair<std::string, std::string>> pairs);

// A window "main" whose cookie store accepts only so many more writes.
class LimitedCookieWindow : public FakeWindow {
 public:
  LimitedCookieWindow(FakeShell* shell, int accepted);
  bool set_cookie(const platform::Cookie& cookie) override;

 private:
  int accepted_;
};

// The header value of a logged request, or "" when it has none.
std::string logged_header(const Json& request, const std::string& name);

// An application handle on the stand-in: the compiled configuration with the
// stand-in's host, a fake shell with window "main", the signed-out account
// status, an in-memory keychain behind the record cache, and a recording URL
// opener.
struct SessionApp {
  explicit SessionApp(const std::string& service_host = StandIn::shared().host());
  ~SessionApp();

  shell::App app;
  FakeShell shell;
  std::shared_ptr<FakeWindow> main;
  std::shared_ptr<platform::MemoryKeychain> keychain;
  std::shared_ptr<platform::RecordingUrlOpener> opener;

  shell::AccountStatus status();
};

}  // namespace tl::testing
