/*
 * Builds a plain-text report that sets the local project list against the registry's.
 * project_sync_diagnostics gathers its lines in one vector: local facts first, then the session
 * cookie, the request, the reply and the parsed list. A missing cookie, a failed request or a list
 * that does not parse adds a line of its own and goes straight to the comparison with an empty
 * remote list, so a report still comes out. The comparison comes last because it is appended just
 * before the lines are joined.
 */
#include "projects/diagnostics.h"

#include <map>
#include <set>

#include "platform/random.h"
#include "projects/service_request.h"
#include "shell/account_status.h"
#include "shell/utf8.h"

namespace tl::projects {

using platform::Failure;
using platform::Result;

namespace {

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

// The status is copied out under the lock, which ends on return, so it is not held through the
// listing and the request that follow. If the state cannot be locked, the caller gets a default
// status.
shell::AccountStatus account_copy(shell::App& app) {
  auto held = app.state<shell::AppState>().lock();
  return held ? **held : shell::AccountStatus{};
}

}  // namespace

// Steps over one lead byte and its continuation bytes per character, so a cut does not split a
// sequence. For "aéb" (61 C3 A9 62) and a count of 2, `end` goes to 1, then 2, then past A9 to 3,
// which gives "aé". Shorter text comes back whole.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    // Continuation bytes belong to the character just started.
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

void append_project_sync_comparison(std::vector<std::string>& lines,
                                    const std::vector<LocalProjectSummary>& local,
                                    const std::vector<RemoteProjectSummary>& remote) {
  std::map<std::string, const RemoteProjectSummary*> registry;
  // If records share an id, the last one supplies the remote revision. The pointers reach into
  // `remote`, which must not change while the map is in use.
  for (const auto& record : remote) registry[record.id] = &record;
  std::set<std::string> local_ids;
  for (const auto& project : local) local_ids.insert(project.id);

  // `matched` counts local projects, so it cannot exceed local.size() and the subtraction below
  // cannot wrap. `deleted` overlaps the other counts: local {a, b} against remote {b, c}, with c
  // deleted, gives 1 matched, 1 local only, 1 remote only and 1 remotely deleted.
  std::size_t matched = 0, remote_only = 0, deleted = 0;
  for (const auto& project : local) matched += registry.count(project.id);
  for (const auto& record : remote) {
    remote_only += local_ids.count(record.id) ? 0 : 1;
    deleted += record.deleted ? 1 : 0;
  }
  lines.push_back("Comparison: " + std::to_string(matched) + " matched · " +
                  std::to_string(local.size() - matched) + " local only · " +
                  std::to_string(remote_only) + " remote only · " + std::to_string(deleted) +
                  " remotely deleted");
  lines.emplace_back();
  lines.emplace_back("Projects:");
  if (local.empty() && remote.empty()) {
    lines.emplace_back("- No local or remote project records were found.");
    return;
  }
  for (const auto& project : local) {
    std::string line = "- " + project.name + " [" + first_characters(project.id, 8) + "] ";
    const std::string error =
        project.registry_sync_error ? " · registry error: " + *project.registry_sync_error : "";
    auto found = registry.find(project.id);
    if (found != registry.end()) {
      line += "local rev " + std::to_string(project.revision) + " / remote rev " +
              std::to_string(found->second->revision);
      if (project.has_unpublished_changes) line += " · local changes pending";
      if (found->second->deleted) line += " · remote deleted";
    } else {
      line += "local only · rev " + std::to_string(project.revision);
      if (project.has_unpublished_changes) line += " · changes pending";
    }
    lines.push_back(line + error);
  }
  for (const auto& record : remote) {
    // Matched records were already printed by the loop above, with both revisions.
    if (local_ids.count(record.id)) continue;
    lines.push_back("- " + record.name + " [" + first_characters(record.id, 8) + "] remote only · rev " +
                    std::to_string(record.revision) +
                    (record.deleted ? " · deleted" : " · should display as UNLOADED"));
  }
}

Result<std::string> project_sync_diagnostics(shell::App& app, const platform::WindowPtr& window) {
  const std::string id = platform::new_uuid_v4();
  const shell::AccountStatus status = account_copy(app);
  auto listed = list_local_projects(app);
  // A failed listing counts as no local projects here; its error text goes into the report's
  // opening lines instead.
  const std::vector<LocalProjectSummary> local =
      listed ? *listed : std::vector<LocalProjectSummary>{};

  std::vector<std::string> lines = {
      "Tessolume project synchronization diagnostics",
      "Diagnostic ID: " + id,
      "App version: " + app.config.version,
      std::string("Signed in: ") + (status.signed_in ? "yes" : "no"),
      std::string("Online account: ") + (status.email.empty() ? "unavailable" : "available"),
      "Device: " + first_characters(status.device_id, 8),
      listed ? "Local catalogue: " + std::to_string(local.size()) + " project(s)"
             : "Local catalogue error: " + listed.error(),
  };
  // Appends to the shared `lines`, so each path may call it only once, as its last step.
  auto finish = [&](const std::vector<RemoteProjectSummary>& remote) {
    append_project_sync_comparison(lines, local, remote);
    return join_lines(lines);
  };

  auto cookie = member_cookie_header(app, window);
  if (!cookie) {
    lines.emplace_back("Session cookie: missing");
    lines.push_back("Registry result: " + cookie.error());
    return finish({});
  }
  lines.push_back("Session cookie: present (" + std::to_string(cookie->size()) + " bytes)");

  MemberRequest request;
  request.path = kRegistryPath;
  request.cookie = *cookie;
  request.extra_headers = {{"X-Tessolume-Diagnostic", id}};
  auto sent = send_member_request(app, request);
  if (auto* failure = std::get_if<MemberRequestFailure>(&sent)) {
    lines.push_back((failure->stage == MemberRequestFailure::Stage::client
                         ? "Registry client error: "
                         : "Registry transport error: ") +
                    failure->text);
    return finish({});
  }
  const MemberReply& reply = std::get<MemberReply>(sent);
  // The one way out without a report: the lines gathered so far are dropped.
  if (!reply.body) return Failure{"Registry response could not be read: " + reply.body.error()};
  const std::string& body = *reply.body;
  auto content_type = reply.header("Content-Type");
  // The status is reported but not acted on, so the body of an HTTP error is parsed like any
  // other.
  lines.push_back("Registry HTTP status: " + std::to_string(reply.status));
  lines.push_back("Registry content type: " + (content_type && visible_header_text(*content_type)
                                                   ? *content_type
                                                   : std::string("missing")));
  lines.push_back("Registry response size: " + std::to_string(body.size()) + " bytes");

  auto remote = parse_registry_list(body);
  if (!remote) {
    lines.push_back("Registry JSON error: " + remote.error());
    // Converted to UTF-8 before the cut, since first_characters finds character bounds from UTF-8
    // lead bytes.
    std::string preview = first_characters(shell::utf8_lossy(body), 400);
    if (!preview.empty()) lines.push_back("Response preview: " + preview);
    return finish({});
  }
  lines.emplace_back("Registry JSON: valid");
  lines.push_back("Remote catalogue: " + std::to_string(remote->size()) + " project(s)");
  return finish(*remote);
}

}  // namespace tl::projects
