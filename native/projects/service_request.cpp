/*
 * Sends requests to the service on behalf of the signed-in member and turns the outcome into a
 * value. The caller first gets the cookie text for its window and puts it into the request, since
 * sending does not look it up. A reply comes back with its status unjudged, and a failure says
 * whether building the client or the transfer went wrong.
 */
#include "projects/service_request.h"

#include "shell/commands.h"
#include "shell/cookies.h"
#include "shell/service_client.h"

namespace tl::projects {

platform::Result<std::string> member_cookie_header(shell::App& app,
                                                   const platform::WindowPtr& window) {
  // Without a window there is no webview to take cookies from, so the answer is the sentence to
  // sign in again.
  if (!window) return platform::Failure{shell::kSignInAgain};
  try {
    return shell::desktop_cookie_header(app.config, *window);
  } catch (const shell::CommandError& e) {
    return platform::Failure{e.what()};
  }
}

std::optional<std::string> MemberReply::header(const std::string& name) const {
  return platform::find_header(headers, name);
}

std::unique_ptr<platform::HttpClient> member_http_client(shell::App& app) {
  return platform::make_http_client(shell::service_client_options(app.config));
}

std::variant<MemberReply, MemberRequestFailure> send_member_request(shell::App& app,
                                                                    const MemberRequest& request) {
  auto client = member_http_client(app);
  if (!client)
    return MemberRequestFailure{MemberRequestFailure::Stage::client,
                                "The HTTP client could not be built."};
  return send_member_request(app, *client, request);
}

std::variant<MemberReply, MemberRequestFailure> send_member_request(shell::App& app,
                                                                    platform::HttpClient& client,
                                                                    const MemberRequest& request) {
  platform::HttpRequest http;
  http.method = request.method;
  http.url = shell::service_root(app.config) + request.path;
  http.header("Cookie", request.cookie);
  http.header("X-Tessolume-Desktop", "1");
  for (const auto& [name, value] : request.extra_headers) http.header(name, value);
  // The test is for presence, so an empty string is still sent as a body.
  if (request.json_body) http.bytes(*request.json_body, "application/json");
  auto result = client.send(http);
  if (!result) return MemberRequestFailure{MemberRequestFailure::Stage::transport, result.error};
  platform::HttpResponse& response = *result.response;
  MemberReply reply;
  reply.status = response.status;
  reply.headers = std::move(response.headers);
  // A body cut short spoils only the body: status and headers stay usable, and the caller must
  // check the body before reading it.
  if (response.body_complete)
    reply.body = std::move(response.body);
  else
    reply.body = platform::Failure{"The reply body ended before it was complete."};
  return reply;
}

// Line breaks, 0x7F and bytes above it are refused, so "é" in UTF-8 (0xC3 0xA9) fails, while an
// empty value passes.
bool visible_header_text(const std::string& value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

}  // namespace tl::projects
