// The community forum's two commands: reading ("topics", "topic") and writing
// (votes, deletions, topics, replies) through the service's forum endpoint
// with the member's cookies; the service's JSON passes through unchanged.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::account {

inline constexpr const char* kForumEndpoint = "desktop-app/forum-api.php";

inline constexpr const char* kUnknownForumView = "Unknown forum view.";
inline constexpr const char* kForumAddressInvalid = "The community forum address is invalid.";
inline constexpr const char* kForumConnection = "Could not initialize the forum connection.";
inline constexpr const char* kForumUnreachable = "The community forum could not be reached.";
inline constexpr const char* kForumInvalidResponse = "The community forum returned an invalid response.";
inline constexpr const char* kForumNotLoaded = "The community forum could not be loaded.";
inline constexpr const char* kForumActionFailed = "The forum request could not be completed.";

// The form-encoded query of a reading: `view` first, then those of
// "category", "search", "offset", "limit" and "topicId" that `parameters`
// (when an object) has, in that order; strings as their text, other values
// as their JSON text. Throws CommandError for a view other than "topics"
// and "topic".
std::string forum_query(const std::string& view, const nlohmann::json& parameters);

// The error sentence of a refused reply: its ServiceError text, else `fallback`.
std::string forum_service_error(std::string_view body, const std::string& fallback);

// The commands; each throws CommandError with its sentence.
nlohmann::ordered_json forum_get(shell::App& app, const platform::WindowPtr& window, const std::string& view,
                                 const nlohmann::json& parameters);
nlohmann::ordered_json forum_action(shell::App& app, const platform::WindowPtr& window,
                                    const nlohmann::json& payload);

}  // namespace tl::account
