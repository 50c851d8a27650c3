/*
 * Signs a member in through Google by way of the system browser. One client makes the start
 * request and the polls, and its jar is then the source of the session cookies, so it has to live
 * until the transfer is done. The request id and secret from the start reply identify the request
 * in each poll. Failures leave as CommandError; the keychain is written last, after the cookies
 * have been taken over.
 */
#include "session/google_sign_in.h"

#include <optional>
#include <string>
#include <thread>

#include "platform/http.h"
#include "platform/url_opener.h"
#include "session/cookie_transfer.h"
#include "shell/commands.h"
#include "shell/keychain.h"
#include "shell/service_client.h"
#include "shell/strict_json.h"

namespace tl::session {
namespace {

struct GoogleStart {
  std::string authorization_url;
  std::string request_id;
  std::string secret;  // kept in memory for this run only
};

struct GoogleStatus {
  std::string status;
  std::string email;
};

std::optional<GoogleStart> read_start(const platform::HttpResponse& reply) {
  if (!reply.body_complete) return std::nullopt;
  return shell::read_strict_object<GoogleStart>(reply.body, [](const shell::StrictObject& o) {
    return GoogleStart{o.text("authorizationUrl"), o.text("requestId"), o.text("secret")};
  });
}

std::optional<GoogleStatus> read_status(const platform::HttpResponse& reply) {
  if (!reply.body_complete) return std::nullopt;
  return shell::read_strict_object<GoogleStatus>(reply.body, [](const shell::StrictObject& o) {
    return GoogleStatus{o.text("status"), o.optional_text("email", "")};
  });
}

bool is_https_address(const std::string& text) {
  auto url = platform::parse_absolute_url(text);
  return url && url->scheme == "https" && !url->host.empty();
}

}  // namespace

void sleep_wait(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

SignInResult google_sign_in(shell::App& app, const platform::WindowPtr& window,
                            const PollWait& wait) {
  const std::string root = shell::service_root(app.config);

  // 1. One client with its own jar for the whole run.
  platform::HttpClientOptions options = shell::service_client_options(app.config);
  // Without the jar, cookies set by the replies would not be kept for the transfer in step 5.
  options.cookie_jar = true;
  auto client = platform::make_http_client(options);
  if (!client) throw shell::CommandError(kGoogleCouldNotInitialize);

  // 2. The start request.
  auto started = client->send(platform::HttpRequest::post(root + kGoogleStartPath));
  if (!started) throw shell::CommandError(kUnreachable);
  if (!started.response->success()) throw shell::CommandError(kGoogleUnavailable);
  auto start = read_start(*started.response);
  if (!start) throw shell::CommandError(kGoogleUnreadable);

  // 3. The system browser, for an https authorisation address only.
  if (!is_https_address(start->authorization_url)) throw shell::CommandError(kGoogleUnavailable);
  auto opener = app.service<platform::UrlOpener>();
  if (!opener || !opener->open(start->authorization_url))
    throw shell::CommandError(kBrowserNotOpened);

  // 4. The status polls: the wait comes first in every round.
  const platform::HttpRequest poll = platform::HttpRequest::post(root + kGoogleStatusPath)
                                         .form({{"request_id", start->request_id},
                                                {"secret", start->secret}});
  std::optional<GoogleStatus> complete;
  // 200 rounds of 1.5 s make 300 s of waiting, plus the time the requests take.
  for (int round = 1; round <= kGooglePollRounds && !complete; ++round) {
    wait(kGooglePollInterval);
    auto answer = client->send(poll);
    // A request that got no answer costs one round and does not end the sign-in.
    if (!answer) continue;
    int status = answer.response->status;
    // Tested before success(), which would otherwise treat these two final answers as passing
    // errors and poll on until the timeout.
    if (status == 403 || status == 410) throw shell::CommandError(kGoogleExpired);
    if (!answer.response->success()) continue;
    auto reply = read_status(*answer.response);
    // An unreadable reply is handled like "pending": the next round asks again.
    if (!reply || reply->status == "pending") continue;
    if (reply->status != "complete") throw shell::CommandError(kGoogleNotCompleted);
    complete = reply;
  }
  if (!complete) throw shell::CommandError(kGoogleTimedOut);

  // 5. The session into the webview, then the keychain e-mail.
  transfer_session_cookies(app.config, *client, window,
                           {kServiceUrlInvalid, kGoogleNotTransferred, kGoogleNotOpened});
  // Read, change, write back: the record's other fields keep their values. The password is cleared
  // so that one from an earlier password sign-in is not left beside this e-mail.
  shell::SecureKeychainState remembered = shell::secure_state_get();
  remembered.email = complete->email;
  remembered.password.clear();
  shell::secure_state_set(remembered);
  return {true, kSignedInWithGoogle};
}

}  // namespace tl::session
