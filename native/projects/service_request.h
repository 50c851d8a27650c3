// Requests this subsystem makes to the service for the signed-in member: a
// new HTTP client per request with the desktop user agent, no time-out, no
// redirects followed, the member's cookies and "X-Tessolume-Desktop: 1".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/http.h"
#include "platform/result.h"
#include "platform/webview.h"
#include "shell/app.h"

namespace tl::projects {

// The Cookie header value of the calling window's webview, or the cookie
// sentence.
platform::Result<std::string> member_cookie_header(shell::App& app,
                                                   const platform::WindowPtr& window);

struct MemberRequest {
  std::string method = "GET";
  std::string path;  // under the service root
  std::string cookie;
  std::optional<std::string> json_body;  // sent as application/json
  std::vector<std::pair<std::string, std::string>> extra_headers;
};

// A reply that arrived. The body may still fail to be read.
struct MemberReply {
  int status = 0;
  platform::HttpHeaders headers;
  platform::Result<std::string> body = std::string();

  // The first header of that name (case-insensitive).
  std::optional<std::string> header(const std::string& name) const;
};

// Why no reply arrived.
struct MemberRequestFailure {
  enum class Stage { client, transport } stage = Stage::transport;
  std::string text;  // the HTTP client's own error text
};

// A new HTTP client for one member request, or nothing when it cannot be
// built.
std::unique_ptr<platform::HttpClient> member_http_client(shell::App& app);

// Sends one request through a new client of its own. Never fails by an
// exception.
std::variant<MemberReply, MemberRequestFailure> send_member_request(shell::App& app,
                                                                    const MemberRequest& request);
// The same through a client the caller built for this request.
std::variant<MemberReply, MemberRequestFailure> send_member_request(shell::App& app,
                                                                    platform::HttpClient& client,
                                                                    const MemberRequest& request);

// A header value made only of visible ASCII characters and tabs.
bool visible_header_text(const std::string& value);

}  // namespace tl::projects
