// The plain-text sync diagnostics report of the projects page: this
// installation, the local catalogue, the session cookie, the registry's
// answer at the HTTP level and a project-by-project comparison. It only
// reads; it never holds font contents, passwords, cookie values or e-mails.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/webview.h"
#include "projects/registry.h"
#include "projects/store.h"
#include "shell/app.h"

namespace tl::projects {

// The report's lines joined by "\n" (none at the end); fails only when the
// registry's reply body cannot be read.
platform::Result<std::string> project_sync_diagnostics(shell::App& app,
                                                       const platform::WindowPtr& window);

void append_project_sync_comparison(std::vector<std::string>& lines,
                                    const std::vector<LocalProjectSummary>& local,
                                    const std::vector<RemoteProjectSummary>& remote);

// The first `count` characters of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count);

}  // namespace tl::projects
