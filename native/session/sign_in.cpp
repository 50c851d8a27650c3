#include "session/sign_in.h"

#include <cstdio>

#include "session/account_reply.h"
#include "session/cookie_transfer.h"
#include "session/resume.h"
#include "shell/account_status.h"
#include "shell/commands.h"
#include "shell/cookies.h"
#include "shell/files.h"
#include "shell/keychain.h"
#include "shell/service_client.h"

namespace tl::session {
namespace {

constexpr std::string_view kTokenMarker = "name=\"csrf_token\" value=\"";

// The record of a sign-in whose account reply was not available.
shell::AccountStatus fallback_status(const std::string& email, const std::string& device) {
  shell::AccountStatus status;
  status.signed_in = true;
  status.email = email;
  status.last_validated_at = shell::chrono_now();
  status.app_version = "1.0.5";
  status.device_id = device;
  return status;
}

// Step 15: the registry reconciliation, when the projects subsystem has
// provided it. Its failure is traced and the sign-in goes on.
void reconcile_after_sign_in(shell::App& app, const platform::WindowPtr& window) {
  auto reconciliation = app.service<PostSignInReconciliation>();
  if (!reconciliation || !reconciliation->run) return;
  if (auto error = reconciliation->run(app, window))
    std::fprintf(stderr, "PROJECT REGISTRY TRACE · phase=post-login · error=%s\n", error->c_str());
}

}  // namespace

nlohmann::ordered_json sign_in_result_json(const SignInResult& result) {
  nlohmann::ordered_json j;
  j["authenticated"] = result.authenticated;
  j["message"] = result.message;
  return j;
}

std::optional<std::string> csrf_token(std::string_view page) {
  std::size_t start = page.find(kTokenMarker);
  if (start == std::string_view::npos) return std::nullopt;
  start += kTokenMarker.size();
  std::size_t end = page.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(page.substr(start, end - start));
}

SignInResult sign_in(shell::App& app, const platform::WindowPtr& window, const std::string& email,
                     const std::string& password) {
  const std::string trimmed_email = shell::trim_unicode_white_space(email);
  const std::string root = shell::service_root(app.config);
  const std::string login = root + kLoginPath;

  // 1. One client with a private jar for the three requests.
  platform::HttpClientOptions options = shell::service_client_options(app.config);
  options.cookie_jar = true;
  auto client = platform::make_http_client(options);
  if (!client) throw shell::CommandError(kCouldNotInitialize);

  // 2.–4. The login form page and its token.
  auto page = client->send(platform::HttpRequest::get(login));
  if (!page) throw shell::CommandError(kUnreachable);
  if (!page.response->success()) throw shell::CommandError(kSignInUnavailable);
  if (!page.response->body_complete) throw shell::CommandError(kSignInUnreadable);
  auto token = csrf_token(page.response->text());
  if (!token) throw shell::CommandError(kNoToken);

  // 5.–6. The filled-in form; a redirect means the credentials were accepted.
  auto posted = client->send(platform::HttpRequest::post(login).form({
      {"csrf_token", *token},
      {"next", "index.php"},
      {"email", trimmed_email},
      {"password", password},
  }));
  if (!posted) throw shell::CommandError(kPostFailed);
  int status = posted.response->status;
  if (status == 200) return {false, kWrongCredentials};
  if (status < 300 || status > 399) throw shell::CommandError(kUnexpectedResponse);

  // 7.–8. Remember the credentials (a refused write is ignored) and make sure
  // the installation has its identity.
  shell::SecureKeychainState remembered = shell::secure_state_get();
  remembered.email = trimmed_email;
  remembered.password = password;
  shell::secure_state_set(remembered);
  const std::string device = shell::device_id();

  // 9.–11. The session cookies into the webview's store.
  transfer_session_cookies(app.config, *client, window,
                           {kServiceUrlInvalid, kSessionNotTransferred, kSessionNotOpened});

  // 12.–14. The account reply, or the fallback record.
  shell::AccountStatus fresh;
  auto reply = client->send(platform::HttpRequest::get(root + kSessionPath));
  std::optional<AccountResponse> account;
  if (reply && !(reply.response->status >= 400 && reply.response->status <= 599) &&
      reply.response->body_complete)
    account = read_account_response(reply.response->body);
  if (account) {
    fresh = apply_account_response(*account);
    fresh.device_id = device;
  } else {
    fresh = fallback_status(trimmed_email, device);
  }
  shell::replace_account_status(app.state<shell::AppState>(), std::move(fresh));

  // 15. The registry reconciliation.
  reconcile_after_sign_in(app, window);

  return {true, kSignedIn};
}

}  // namespace tl::session
