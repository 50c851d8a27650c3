// Session resume: asks the service whether the webview's session cookies
// still belong to a signed-in member and refreshes the account status.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::session {

inline constexpr const char* kSessionRestored = "Session restored securely.";
inline constexpr const char* kSignInToContinue = "Sign in to continue.";
inline constexpr const char* kCouldNotInitialize = "Could not initialize the secure connection.";
inline constexpr const char* kAccountUnreadable = "The account response could not be read.";

struct ResumeResult {
  bool online_authenticated = false;
  std::string message;
};

nlohmann::ordered_json resume_result_json(const ResumeResult& result);

// The page command and the native callers (backup export and import):
// `window` is the one whose cookie store holds the session. A false verdict
// leaves the record as it was. Throws CommandError with
// shell::kInvalidServiceUrl, kCouldNotInitialize or kAccountUnreadable.
ResumeResult resume_session(shell::App& app, const platform::WindowPtr& window);

}  // namespace tl::session
