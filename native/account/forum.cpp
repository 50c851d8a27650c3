/*
 * Turns each forum command into a single HTTP exchange and hands back the parsed reply. A reading
 * builds its query first and an action serialises its payload; both then go through forum_request,
 * which settles the service root, the client and the cookie before it sends, and afterwards judges
 * the status before the body. Failures found along the way leave as CommandError, so callers
 * handle a sentence and not a status code.
 */
#include "account/forum.h"

#include <optional>
#include <variant>

#include "account/member_account.h"
#include "platform/http.h"
#include "projects/service_request.h"
#include "shell/commands.h"
#include "shell/cookies.h"
#include "shell/strict_json.h"

namespace tl::account {
namespace {

// The order here is the order in the query after `view`. A parameter under another key is dropped
// silently, so a new filter must be added here to reach the service.
constexpr const char* kQueryKeys[] = {"category", "search", "offset", "limit", "topicId"};

// One request to the forum endpoint (GET with the query, or POST with the
// JSON body); the 2xx reply's JSON, or throws the command's sentence.
nlohmann::ordered_json forum_request(shell::App& app, const platform::WindowPtr& window,
                                     const std::string& query, const std::optional<std::string>& body,
                                     const char* fallback) {
  if (!shell::parsed_service_root(app.config)) throw shell::CommandError(kForumAddressInvalid);
  auto client = projects::member_http_client(app);
  if (!client) throw shell::CommandError(kForumConnection);
  auto cookie = projects::member_cookie_header(app, window);
  if (!cookie) throw shell::CommandError(cookie.error());
  projects::MemberRequest request;
  request.method = body ? "POST" : "GET";
  request.path = query.empty() ? kForumEndpoint : std::string(kForumEndpoint) + "?" + query;
  request.cookie = *cookie;
  request.json_body = body;
  auto sent = projects::send_member_request(app, *client, request);
  if (std::holds_alternative<projects::MemberRequestFailure>(sent)) throw shell::CommandError(kForumUnreachable);
  auto& reply = std::get<projects::MemberReply>(sent);
  // The status comes first so that a refusal can show the service's own sentence; an absent body
  // is passed on as empty text.
  if (reply.status < 200 || reply.status > 299)
    throw shell::CommandError(forum_service_error(reply.body ? *reply.body : std::string(), fallback));
  if (!reply.body || !shell::is_json_value(*reply.body)) throw shell::CommandError(kForumInvalidResponse);
  try {
    return nlohmann::ordered_json::parse(*reply.body);
  } catch (const nlohmann::json::exception&) {
    throw shell::CommandError(kForumInvalidResponse);
  }
}

}  // namespace

std::string forum_query(const std::string& view, const nlohmann::json& parameters) {
  // Runs before forum_request is entered, so an unknown view costs no request.
  if (view != "topics" && view != "topic") throw shell::CommandError(kUnknownForumView);
  std::vector<platform::FormField> fields = {{"view", view}};
  if (parameters.is_object()) {
    for (const char* key : kQueryKeys) {
      auto it = parameters.find(key);
      if (it == parameters.end()) continue;
      // A string's dump would carry its JSON quotes, so strings are taken raw: {"search": "a b",
      // "offset": 20} gives the field values a b and 20. A null is sent as the text null.
      fields.push_back({key, it->is_string() ? it->get<std::string>() : it->dump()});
    }
  }
  return platform::form_urlencode(fields);
}

std::string forum_service_error(std::string_view body, const std::string& fallback) {
  if (auto error = read_service_error(body)) return *error;
  return fallback;
}

nlohmann::ordered_json forum_get(shell::App& app, const platform::WindowPtr& window, const std::string& view,
                                 const nlohmann::json& parameters) {
  const std::string query = forum_query(view, parameters);
  return forum_request(app, window, query, std::nullopt, kForumNotLoaded);
}

nlohmann::ordered_json forum_action(shell::App& app, const platform::WindowPtr& window,
                                    const nlohmann::json& payload) {
  // The empty query keeps the path bare; the presence of a body is what selects POST.
  return forum_request(app, window, "", payload.dump(), kForumActionFailed);
}

}  // namespace tl::account
