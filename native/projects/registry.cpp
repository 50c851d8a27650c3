/*
 * Speaks to the project registry over HTTP and merges its answers into the local metadata.
 * Listing, publishing and removing share registry_request, which yields either a reply of whatever
 * status or a sentence saying why none came; the callers then judge the status and parse the body.
 * A publish works from a snapshot taken before the request, so the merge functions lock and fetch
 * the latest metadata afterwards and change only the sync fields. Publishing and merging belong
 * together, and publish_and_merge does both in that order.
 */
#include "projects/registry.h"

#include <algorithm>
#include <cstdio>

#include "engine/opened_font.h"
#include "projects/json_members.h"
#include "projects/service_request.h"
#include "shell/keychain.h"
#include "shell/strict_json.h"

namespace tl::projects {

using nlohmann::json;
using platform::Failure;
using platform::Result;

namespace {

// Valid JSON that is not an object, such as a list or a number, is refused just like text that
// does not parse.
std::optional<json> parse_object(const std::string& body) {
  auto value = shell::parse_json_value(body);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

// The id, name and format must be present; the other members may be missing and then keep their
// defaults, but a wrong type refuses the record. An id with no canonical form is kept as it came.
std::optional<RemoteProjectSummary> read_remote(const json& o) {
  if (!o.is_object()) return std::nullopt;
  RemoteProjectSummary r;
  bool ok = member_text(o, "id", r.id, true) && member_text(o, "name", r.name, true) &&
            member_text(o, "format", r.format, true) &&
            member_unsigned(o, "revision", r.revision, false) &&
            member_unsigned(o, "contentUpdatedAt", r.content_updated_at, false) &&
            member_text(o, "latestDeviceId", r.latest_device_id, false) &&
            member_unsigned(o, "createdAt", r.created_at, false) &&
            member_unsigned(o, "updatedAt", r.updated_at, false) &&
            member_flag(o, "deleted", r.deleted);
  if (!ok) return std::nullopt;
  // Compared with local projects in the canonical form only.
  if (auto canonical = canonical_project_id(r.id)) r.id = std::move(*canonical);
  return r;
}

// The service's reply to a registry request, or why it did not come.
struct RegistryExchange {
  // Empty when no reply came, and then `failure` holds the sentence. A reply with an error status
  // still counts as a reply.
  std::optional<MemberReply> reply;
  std::string failure;  // this side's sentence when no reply
};

// Stops at the first step that fails, so nothing is sent without a client and a cookie header.
RegistryExchange registry_request(shell::App& app, const platform::WindowPtr& window,
                                  const std::string& method, std::optional<std::string> body) {
  // A new client for each request, built before the cookie is asked for.
  auto client = member_http_client(app);
  if (!client) return {std::nullopt, kRegistryClientFailed};
  auto cookie = member_cookie_header(app, window);
  if (!cookie) return {std::nullopt, cookie.error()};
  MemberRequest request;
  request.method = method;
  request.path = kRegistryPath;
  request.cookie = *cookie;
  request.json_body = std::move(body);
  auto sent = send_member_request(app, *client, request);
  if (auto* failure = std::get_if<MemberRequestFailure>(&sent)) {
    // Only a failure at the client stage blames the client; a failure at another stage is reported
    // as an unreachable registry.
    return {std::nullopt, failure->stage == MemberRequestFailure::Stage::client
                              ? kRegistryClientFailed
                              : kRegistryUnreachable};
  }
  return {std::get<MemberReply>(std::move(sent)), {}};
}

bool success_status(int status) { return status >= 200 && status <= 299; }

// Gives a local failure the same type as a service refusal. The code and diagnostic stay empty, so
// registry_error_text yields the sentence alone.
ProjectRegistryServiceError own_error(std::string sentence) {
  ProjectRegistryServiceError error;
  error.error = std::move(sentence);
  return error;
}

}  // namespace

std::string publish_request_body(const ProjectRegistryPublishRequest& r) {
  // nlohmann::json keeps its members sorted by name.
  json body = {{"advance", r.advance},       {"baseRevision", r.base_revision},
               {"claimExisting", r.claim_existing}, {"deviceId", r.device_id},
               {"format", r.format},         {"name", r.name},
               {"projectId", r.project_id}};
  // An indent of -1 gives compact output. The replace handler puts U+FFFD in place of invalid
  // UTF-8, where the default handler would throw on such a project name.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The base revision is the one the snapshot holds, which tells the registry what this publish
// builds on. The format is detected from the name and not copied from the snapshot.
ProjectRegistryPublishRequest publish_request_for(const LocalProjectSummary& snapshot,
                                                  const std::string& device_id, bool advance,
                                                  bool claim_existing) {
  ProjectRegistryPublishRequest r;
  r.advance = advance;
  r.base_revision = snapshot.revision;
  r.claim_existing = claim_existing;
  r.device_id = device_id;
  r.format = engine::detected_font_format(snapshot.name);
  r.name = snapshot.name;
  r.project_id = snapshot.id;
  return r;
}

std::string delete_request_body(const std::string& project_id) {
  return json{{"projectId", project_id}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The revision is required because the merge depends on it, while a missing contentUpdatedAt
// leaves the default.
std::optional<ProjectRegistryUpdate> read_registry_update(const std::string& body) {
  auto o = parse_object(body);
  if (!o) return std::nullopt;
  ProjectRegistryUpdate u;
  if (!member_unsigned(*o, "revision", u.revision, true) ||
      !member_unsigned(*o, "contentUpdatedAt", u.content_updated_at, false))
    return std::nullopt;
  return u;
}

// Only the "error" text is required. A body without it, or one that is not a JSON object, gives
// nothing, and the callers then use their own sentence.
std::optional<ProjectRegistryServiceError> read_registry_error(const std::string& body) {
  auto o = parse_object(body);
  if (!o) return std::nullopt;
  ProjectRegistryServiceError e;
  if (!member_text(*o, "error", e.error, true) || !member_text(*o, "code", e.code, false) ||
      !member_text(*o, "diagnostic", e.diagnostic, false) ||
      !member_unsigned(*o, "currentRevision", e.current_revision, false) ||
      !member_text(*o, "latestDeviceId", e.latest_device_id, false))
    return std::nullopt;
  return e;
}

// One bad record fails the whole list, so a caller never works with part of it. The position in
// the message counts from 0: a fault in the second record reads "Registry record 1".
Result<std::vector<RemoteProjectSummary>> parse_registry_list(const std::string& body) {
  auto projects = reply_member(body, "projects");
  if (!projects) return Failure{projects.error()};
  if (!projects->is_array()) return Failure{"The reply's projects member is not a list."};
  std::vector<RemoteProjectSummary> list;
  for (std::size_t i = 0; i < projects->size(); ++i) {
    auto record = read_remote((*projects)[i]);
    if (!record)
      return Failure{"Registry record " + std::to_string(i) +
                     " lacks id, name or format, or has a member of the wrong type."};
    list.push_back(std::move(*record));
  }
  return list;
}

// Drops the reason that parse_registry_list gives, for a caller that answers with one fixed
// sentence.
std::optional<std::vector<RemoteProjectSummary>> read_registry_list(const std::string& body) {
  auto list = parse_registry_list(body);
  if (!list) return std::nullopt;
  return std::move(*list);
}

// Empty parts are left out: error "Refused", code "busy" and diagnostic "d1" give "Refused (busy)
// [d1]", and without a code the text is "Refused [d1]".
std::string registry_error_text(const ProjectRegistryServiceError& e) {
  std::string text = e.error;
  if (!e.code.empty()) text += " (" + e.code + ")";
  if (!e.diagnostic.empty()) text += " [" + e.diagnostic + "]";
  return text;
}

// Changes no local metadata; the caller must merge the outcome. Failures on this side and refusals
// by the service both come back as a ProjectRegistryServiceError.
PublishOutcome publish_project_to_registry(shell::App& app, const platform::WindowPtr& window,
                                           const LocalProjectSummary& snapshot,
                                           const std::string& device_id, bool advance,
                                           bool claim_existing) {
  auto body = publish_request_body(publish_request_for(snapshot, device_id, advance, claim_existing));
  auto exchange = registry_request(app, window, "POST", std::move(body));
  if (!exchange.reply) return own_error(exchange.failure);
  const MemberReply& reply = *exchange.reply;
  if (success_status(reply.status)) {
    // A success status alone is not enough: without a readable revision there is nothing to merge,
    // so the outcome is an error.
    auto update = reply.body ? read_registry_update(*reply.body) : std::nullopt;
    if (!update) return own_error(kRegistryInvalidResponse);
    return *update;
  }
  auto error = reply.body ? read_registry_error(*reply.body) : std::nullopt;
  if (!error) return own_error(kRegistryNotUpdated);
  return *error;
}

Result<std::vector<RemoteProjectSummary>> remote_project_registry(
    shell::App& app, const platform::WindowPtr& window) {
  auto exchange = registry_request(app, window, "GET", std::nullopt);
  if (!exchange.reply) return Failure{exchange.failure};
  const MemberReply& reply = *exchange.reply;
  if (success_status(reply.status)) {
    auto list = reply.body ? read_registry_list(*reply.body) : std::nullopt;
    if (!list) return Failure{kRegistryInvalidResponse};
    return std::move(*list);
  }
  auto error = reply.body ? read_registry_error(*reply.body) : std::nullopt;
  if (!error) return Failure{kRegistryNotLoaded};
  // Only the service's sentence is passed on here, without its code and diagnostic.
  return Failure{error->error};
}

// An empty answer means the project was removed. The body is read only after a refusal, and
// `refused_sentence` stands in when it holds no readable error.
std::optional<std::string> remove_project_from_registry(shell::App& app,
                                                        const platform::WindowPtr& window,
                                                        const std::string& project_id,
                                                        const std::string& refused_sentence) {
  auto exchange = registry_request(app, window, "DELETE", delete_request_body(project_id));
  if (!exchange.reply) return exchange.failure;
  const MemberReply& reply = *exchange.reply;
  if (success_status(reply.status)) return std::nullopt;
  auto error = reply.body ? read_registry_error(*reply.body) : std::nullopt;
  return error ? error->error : refused_sentence;
}

Result<LocalProjectSummary> merge_registry_publish_success(shell::App& app,
                                                           const LocalProjectSummary& snapshot,
                                                           std::uint64_t revision) {
  auto guard = lock_project_metadata();
  if (!guard) return Failure{guard.error()};
  LocalProjectSummary merged = latest_local_project_metadata(app, snapshot);
  // A higher revision stored while the request ran is kept: stored 8 and answered 7 leaves 8.
  merged.revision = std::max(merged.revision, revision);
  // Unpublished changes are cleared only if nothing changed since the snapshot. When it was taken
  // at generation 4 and a save has moved the metadata to 5, the flag stays set, so the newer
  // change is still due for publishing.
  if (merged.local_change_generation == snapshot.local_change_generation)
    merged.has_unpublished_changes = false;
  merged.sync_conflict = false;
  merged.registry_sync_error.reset();
  if (auto error = write_local_project_metadata(app, merged)) return Failure{*error};
  return merged;
}

// Returns the merged metadata even though the publish was refused; a Failure means that the lock
// or the write failed.
Result<LocalProjectSummary> merge_registry_publish_error(shell::App& app,
                                                         const LocalProjectSummary& snapshot,
                                                         const ProjectRegistryServiceError& error) {
  auto guard = lock_project_metadata();
  if (!guard) return Failure{guard.error()};
  LocalProjectSummary merged = latest_local_project_metadata(app, snapshot);
  const bool conflict = error.code == kRevisionConflict;
  // A conflict with this device's own publish is no real conflict. With 5 stored here and a
  // current revision of 7 from this device, the metadata moves to 7 and the error is cleared. The
  // unpublished flag is not touched, so changes still waiting stay marked.
  if (conflict && error.current_revision > merged.revision && !error.latest_device_id.empty() &&
      error.latest_device_id == shell::device_id()) {
    // The registry already holds a newer revision published from here.
    merged.revision = error.current_revision;
    merged.sync_conflict = false;
    merged.registry_sync_error.reset();
  } else {
    // Only a revision conflict raises the flag. Another error leaves it as it was, so an earlier
    // conflict is not forgotten because of, say, an unreachable registry.
    if (conflict) merged.sync_conflict = true;
    merged.registry_sync_error = registry_error_text(error);
  }
  if (auto failure = write_local_project_metadata(app, merged)) return Failure{*failure};
  return merged;
}

// Both out pointers may be null. A refusal still returns a value once it is merged, so a caller
// that must tell it from an accepted publish has to pass `refusal`.
Result<LocalProjectSummary> publish_and_merge(shell::App& app, const platform::WindowPtr& window,
                                              const LocalProjectSummary& snapshot, bool advance,
                                              bool claim_existing,
                                              std::optional<ProjectRegistryServiceError>* refusal,
                                              std::optional<ProjectRegistryUpdate>* update) {
  auto outcome =
      publish_project_to_registry(app, window, snapshot, shell::device_id(), advance, claim_existing);
  if (auto* accepted = std::get_if<ProjectRegistryUpdate>(&outcome)) {
    if (update) *update = *accepted;
    return merge_registry_publish_success(app, snapshot, accepted->revision);
  }
  const auto& error = std::get<ProjectRegistryServiceError>(outcome);
  if (refusal) *refusal = error;
  return merge_registry_publish_error(app, snapshot, error);
}

void registry_trace(const std::string& rest) {
  std::string line = "PROJECT REGISTRY TRACE · phase=" + rest + "\n";
  // The line is built whole and written with one call, then flushed so that it shows up at once.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tl::projects
