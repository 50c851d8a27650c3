/*
 * Builds the list of loaded projects, newest first with one entry per project, from a local
 * history file, the local project records and the account service. list_load_history drives the
 * work: it reads the file, folds in the local projects, sends the result to the service and
 * returns the service's answer. The file is removed only after that exchange succeeds, so a failed
 * one leaves its entries for the next call. File and reply go through the same entry reader and so
 * must hold entries of the same shape.
 */
#include "projects/load_history.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "engine/command.h"
#include "platform/random.h"
#include "projects/json_members.h"
#include "projects/service_request.h"
#include "shell/files.h"

namespace tl::projects {

using nlohmann::json;
using platform::Failure;
using platform::Result;

namespace {

// The line is put together first and written with one call, then flushed so that it shows at once.
// Callers pass the cookie's size, not its value.
void trace(const std::string& id, const std::string& rest) {
  std::string line = "LOAD HISTORY TRACE · id=" + id + " · " + rest + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The sentence brings its own closing mark. One ending in "HTTP 401 · code ·" runs on into "
// Diagnostic ID: …" as one more item of the same row.
std::string with_diagnostic(const std::string& sentence, const std::string& id) {
  return sentence + " Diagnostic ID: " + id + ".";
}

// Members are read in turn and the first bad one fails the entry. Only projectExists may be
// absent, in which case the default stays. The index in the error text counts from 0. A project id
// with no canonical form is kept as it came, not refused.
Result<LoadHistoryEntry> read_entry(const json& o, std::size_t index) {
  const std::string which = "History entry " + std::to_string(index);
  if (!o.is_object()) return Failure{which + " is not an object."};
  LoadHistoryEntry e;
  bool ok = member_text(o, "id", e.id, true) && member_text(o, "projectId", e.project_id, true) &&
            member_text(o, "name", e.name, true) && member_text(o, "format", e.format, true) &&
            member_unsigned(o, "masterCount", e.master_count, true) &&
            member_unsigned(o, "loadedAt", e.loaded_at, true) &&
            member_flag(o, "projectExists", e.project_exists);
  if (!ok) return Failure{which + " lacks a member or has one of the wrong type."};
  // Compared with local projects in the canonical form only.
  if (auto canonical = canonical_project_id(e.project_id)) e.project_id = std::move(*canonical);
  return e;
}

// The service's reply {history: […]}, or the reader's error text.
Result<std::vector<LoadHistoryEntry>> read_history_reply(const std::string& body) {
  auto history = reply_member(body, "history");
  if (!history) return Failure{history.error()};
  return read_load_history_entries(*history);
}

// The text of the reply header when it is visible ASCII, else nothing.
std::optional<std::string> visible_header(const MemberReply& reply, const std::string& name) {
  auto value = reply.header(name);
  if (!value || !visible_header_text(*value)) return std::nullopt;
  return value;
}

// Reads the record again under the lock and changes only the count, so edits made since the caller
// listed the projects survive. Whichever step fails, the caller gets the same sentence.
Result<std::uint32_t> repair_master_count(shell::App& app, const fs::path& projects,
                                          const std::string& project_id, std::uint32_t count) {
  auto guard = lock_project_metadata();
  if (!guard) return Failure{kMasterCountNotRepaired};
  auto read = read_project_in_folder(projects, project_id);
  if (!read.project) return Failure{kMasterCountNotRepaired};
  read.project->master_count = count;
  if (write_local_project_metadata(app, *read.project)) return Failure{kMasterCountNotRepaired};
  return count;
}

}  // namespace

// The member names must match those read_entry looks for, since an entry lacking a required one is
// refused.
nlohmann::ordered_json load_history_json(const std::vector<LoadHistoryEntry>& entries) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& e : entries) {
    nlohmann::ordered_json o;
    o["id"] = e.id;
    o["projectId"] = e.project_id;
    o["name"] = e.name;
    o["format"] = e.format;
    o["masterCount"] = e.master_count;
    o["loadedAt"] = e.loaded_at;
    o["projectExists"] = e.project_exists;
    array.push_back(std::move(o));
  }
  return array;
}

// The list passes through text to move from the ordered JSON type to the sorting one. An entry
// comes out as {"format", "id", "loadedAt", "masterCount", "name", "projectExists", "projectId"},
// inside an object whose only member is "entries".
std::string load_history_upload_body(const std::vector<LoadHistoryEntry>& entries) {
  // nlohmann::json keeps every object's members sorted by name.
  json body = {{"entries", json::parse(load_history_json(entries).dump())}};
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// All or nothing: one bad entry fails the whole list, so a damaged history is not passed on in
// part.
Result<std::vector<LoadHistoryEntry>> read_load_history_entries(const json& array) {
  if (!array.is_array()) return Failure{"The history is not a list."};
  std::vector<LoadHistoryEntry> entries;
  for (std::size_t i = 0; i < array.size(); ++i) {
    auto entry = read_entry(array[i], i);
    if (!entry) return Failure{entry.error()};
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// Sorting newest first makes the first entry met for a project the one to keep. Equal times fall
// back to the larger id, so input order does not decide between different ids. Loads A at 5, B at
// 7 and A at 9 sort to A9, B7, A5 and leave A9, B7.
std::vector<LoadHistoryEntry> deduplicate_load_history(std::vector<LoadHistoryEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.loaded_at != b.loaded_at) return a.loaded_at > b.loaded_at;
    return a.id > b.id;
  });
  std::set<std::string> seen;
  std::vector<LoadHistoryEntry> kept;
  for (auto& e : entries)
    if (seen.insert(e.project_id).second) kept.push_back(std::move(e));
  return kept;
}

// The history file sits beside the projects folder, not in it.
Result<fs::path> load_history_path(shell::App& app) {
  auto projects = projects_directory(app);
  if (!projects) return Failure{projects.error()};
  if (!projects->has_parent_path()) return Failure{kAccountFolderUnavailable};
  return projects->parent_path() / kLoadHistoryFile;
}

Result<std::vector<LoadHistoryEntry>> read_load_history(shell::App& app) {
  auto path = load_history_path(app);
  if (!path) return Failure{path.error()};
  std::error_code ec;
  // Only a file known to be absent counts as an empty history. If the check itself fails, the read
  // below is still tried; taking that case as empty would let list_load_history sync without the
  // old entries and then remove the file.
  if (!fs::exists(*path, ec) && !ec) return std::vector<LoadHistoryEntry>{};
  auto text = read_file_bytes(*path);
  if (!text) return Failure{kLoadHistoryUnreadable};
  auto value = shell::parse_json_value(*text);
  if (!value) return Failure{kLoadHistoryInvalid};
  auto entries = read_load_history_entries(*value);
  if (!entries) return Failure{kLoadHistoryInvalid};
  return std::move(*entries);
}

Result<std::vector<LoadHistoryEntry>> sync_remote_load_history(
    shell::App& app, const platform::WindowPtr& window, const std::vector<LoadHistoryEntry>& entries) {
  const std::string id = platform::new_uuid_v4();
  // With nothing to send, the call only fetches the list. Either method must be answered by an
  // object with a "history" list, which the caller takes as the result.
  const std::string method = entries.empty() ? "GET" : "POST";
  const std::string count = std::to_string(entries.size());

  auto cookie = member_cookie_header(app, window);
  if (!cookie) {
    trace(id, "phase=cookie · method=" + method + " · entries=" + count + " · error=" + cookie.error());
    return Failure{with_diagnostic(cookie.error(), id)};
  }
  trace(id, "phase=request · method=" + method + " · entries=" + count +
                " · cookie=present · cookie_bytes=" + std::to_string(cookie->size()));

  MemberRequest request;
  request.method = method;
  request.path = kLoadHistoryPath;
  request.cookie = *cookie;
  request.extra_headers = {{"X-Tessolume-Diagnostic", id}};
  if (!entries.empty()) request.json_body = load_history_upload_body(entries);
  auto sent = send_member_request(app, request);
  if (auto* failure = std::get_if<MemberRequestFailure>(&sent)) {
    if (failure->stage == MemberRequestFailure::Stage::client) {
      trace(id, "phase=client · error=" + failure->text);
      return Failure{with_diagnostic("Could not initialize the history connection.", id)};
    }
    trace(id, "phase=transport · method=" + method + " · error=" + failure->text);
    return Failure{with_diagnostic("Load history could not reach the account service.", id)};
  }
  const MemberReply& reply = std::get<MemberReply>(sent);
  const std::string status = std::to_string(reply.status);
  const std::string content_type = visible_header(reply, "Content-Type").value_or("unknown");
  // The service may answer with an id of its own. Messages shown after a reply arrives carry that
  // one, while trace lines stay under the local id; the response trace below names both and so
  // links them.
  const std::string server_id = visible_header(reply, "X-Tessolume-Diagnostic").value_or(id);

  if (!reply.body) {
    trace(id, "phase=response-body · status=" + status + " · error=" + reply.body.error());
    return Failure{with_diagnostic("The account service response could not be read.", server_id)};
  }
  const std::string& body = *reply.body;
  // Parsed before the status is looked at, so the trace can tell for error replies too whether a
  // usable history came back. "json=false" therefore also covers valid JSON without a proper
  // history list.
  auto history = read_history_reply(body);
  trace(id, "server_id=" + server_id + " · phase=response · method=" + method + " · status=" + status +
                " · content_type=" + content_type + " · bytes=" + std::to_string(body.size()) +
                " · json=" + (history ? "true" : "false"));

  if (reply.status >= 200 && reply.status <= 299) {
    if (!history) {
      trace(id, "phase=parse · error=" + history.error());
      return Failure{with_diagnostic("The account service returned invalid load history. HTTP " + status +
                                         " · content-type " + content_type + " · " +
                                         std::to_string(body.size()) + " bytes ·",
                                     server_id)};
    }
    trace(id, "phase=complete · returned=" + std::to_string(history->size()));
    return std::move(*history);
  }
  // Stays in place when the body is not a JSON object or its "error" member is absent or not a
  // string. An unreadable body becomes a null value, which fails the is_object test.
  std::string code = "unknown_response";
  json value = shell::parse_json_value(body).value_or(json());
  if (value.is_object() && value.contains("error") && value["error"].is_string())
    code = value["error"].get<std::string>();
  trace(id, "phase=service-error · status=" + status + " · code=" + code);
  if (reply.status == 401)
    return Failure{with_diagnostic("Sign in again to load history. HTTP 401 · " + code + " ·", server_id)};
  return Failure{with_diagnostic(
      "Load history is unavailable on the account service. HTTP " + status + " · " + code + " ·",
      server_id)};
}

// Returns at least 1, because list_load_history takes a stored 0 as not yet counted and would
// repeat the work. The cheaper look at the name and bytes comes first; the engine runs only if
// that finds nothing and the name ends in .otf or .ttf.
std::uint32_t detected_project_master_count(shell::App& app, const LocalProjectSummary& project) {
  auto projects = projects_directory(app);
  if (!projects) return 1;
  const fs::path source = *projects / project.id / kSourceFile;
  const std::string bytes = read_file_bytes(source).value_or(std::string());
  if (auto count = basic_master_count(project.name, bytes); count > 0) return count;
  if (!ends_with_lowercase(project.name, ".otf") && !ends_with_lowercase(project.name, ".ttf"))
    return 1;
  auto run = engine::run_engine_once(app, {"inspect-binary", engine::path_text(source), "--instances-only"});
  if (!run || !run->success()) return 1;
  json value = shell::parse_json_value(run->standard_output).value_or(json());
  if (!value.is_object()) return 1;
  auto instances = value.find("instances");
  if (instances == value.end() || !instances->is_array()) return 1;
  // The number of listed instances serves as the count: three give 3, an empty list gives 1.
  return instances->empty() ? 1 : static_cast<std::uint32_t>(instances->size());
}

Result<std::vector<LoadHistoryEntry>> list_load_history(shell::App& app,
                                                        const platform::WindowPtr& window) {
  auto projects = projects_directory(app);
  if (!projects) return Failure{projects.error()};
  auto older = read_load_history(app);
  if (!older) return Failure{older.error()};
  std::vector<LoadHistoryEntry> entries = std::move(*older);
  auto local = list_local_projects(app);
  if (!local) return Failure{local.error()};

  for (auto& project : *local) {
    if (project.master_count == 0) {
      // The engine runs before the lock is taken.
      const std::uint32_t count = detected_project_master_count(app, project);
      // A failed repair ends the whole call, before anything is sent or the history file is
      // removed.
      auto repaired = repair_master_count(app, *projects, project.id, count);
      if (!repaired) return Failure{repaired.error()};
      project.master_count = count;
      // Entries from the file that were also stored without a count get the repaired one; counts
      // already set are left alone.
      for (auto& e : entries)
        if (e.project_id == project.id && e.master_count == 0) e.master_count = count;
    }
    // Searches from the back, so it finds the project's entry nearest the end of the list. That
    // entry keeps its id and load time; only the name, format and count are brought up to date.
    auto last = std::find_if(entries.rbegin(), entries.rend(),
                             [&](const auto& e) { return e.project_id == project.id; });
    if (last != entries.rend()) {
      last->name = project.name;
      last->format = project.format;
      last->master_count = project.master_count;
    } else {
      // A project without an entry gets one with a new id, and its last update stands in for the
      // load time.
      entries.push_back({platform::new_uuid_v4(), project.id, project.name, project.format,
                         project.master_count, project.updated_at, true});
    }
  }

  // Reduced first, so that at most one entry per project is uploaded. With no entries at all this
  // becomes a plain fetch.
  auto synced = sync_remote_load_history(app, window, deduplicate_load_history(std::move(entries)));
  if (!synced) return Failure{synced.error()};

  // Must stay after the sync check: until then the file may be the only copy of its entries. A
  // failed removal is ignored, and the entries are then read and sent again on the next call.
  if (auto path = load_history_path(app)) {
    std::error_code ec;
    fs::remove(*path, ec);
  }
  for (auto& e : *synced) {
    std::error_code ec;
    // The service's identifier is only joined into a path when it is one.
    const auto id = canonical_project_id(e.project_id);
    // Overwrites whatever the service sent, because the flag must describe this machine. An id
    // with no canonical form, or an error during the check, gives false.
    e.project_exists = id && fs::exists(*projects / *id / kProjectFile, ec);
  }
  // Applied again because the reply may hold several entries for a project or come in another
  // order.
  return deduplicate_load_history(std::move(*synced));
}

}  // namespace tl::projects
