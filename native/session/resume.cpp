/*
 * Checks a window's stored session against the service. The window's cookies become one Cookie
 * header, the account reply is read strictly, and the status record is replaced only after that
 * read succeeds, so each earlier exit leaves it untouched.
 */
#include "session/resume.h"

#include "session/account_reply.h"
#include "shell/account_status.h"
#include "shell/commands.h"
#include "shell/cookies.h"
#include "shell/service_client.h"

namespace tl::session {

nlohmann::ordered_json resume_result_json(const ResumeResult& result) {
  nlohmann::ordered_json j;
  j["onlineAuthenticated"] = result.online_authenticated;
  j["message"] = result.message;
  return j;
}

ResumeResult resume_session(shell::App& app, const platform::WindowPtr& window) {
  auto root = shell::parsed_service_root(app.config);
  if (!root) throw shell::CommandError(shell::kInvalidServiceUrl);

  std::string cookie_header;
  if (window) {
    for (const platform::Cookie& cookie : window->cookies_for(*root)) {
      if (!cookie_header.empty()) cookie_header += "; ";
      cookie_header += shell::cookie_pair_text(cookie);
    }
  }
  // With no window or no cookies the verdict is given without a request.
  if (cookie_header.empty()) return {false, kSignInToContinue};

  auto client = platform::make_http_client(shell::service_client_options(app.config));
  if (!client) throw shell::CommandError(kCouldNotInitialize);
  auto result =
      client->send(platform::HttpRequest::get(*root + kSessionPath).header("Cookie", cookie_header));
  // No answer and an error status give the same verdict, so being offline also asks for a sign-in.
  if (!result || !result.response->success()) return {false, kSignInToContinue};

  const platform::HttpResponse& reply = *result.response;
  // A body cut short is not parsed and ends as unreadable.
  auto account = reply.body_complete ? read_account_response(reply.body) : std::nullopt;
  if (!account) throw shell::CommandError(kAccountUnreadable);

  shell::replace_account_status(app.state<shell::AppState>(), apply_account_response(*account));
  return {true, kSessionRestored};
}

}  // namespace tl::session
