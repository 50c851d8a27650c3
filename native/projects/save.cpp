/*
 * Saves a project's font, its editor session and the dismissal of its registry warning, and keeps
 * project.json in step with them. A font save checks its input, writes font and metadata,
 * publishes a changed font, folds the registry's reply into the record and then reports the load.
 * A session save writes the state first and counts the change in the metadata afterwards. The
 * metadata lock is held around each read and rewrite of the record, and the font save lets it go
 * before it talks to the registry.
 */
#include "projects/save.h"

#include <cstdio>
#include <limits>
#include <system_error>

#include "engine/bytes.h"
#include "engine/command.h"
#include "platform/random.h"
#include "projects/load_history.h"
#include "projects/registry.h"
#include "shell/files.h"
#include "shell/keychain.h"
#include "shell/strict_json.h"

namespace tl::projects {

using platform::Failure;
using platform::Result;

namespace {

// Stops at the largest value instead of wrapping round to 0: 4 becomes 5, but 18446744073709551615
// stays as it is.
std::uint64_t raised(std::uint64_t generation) {
  return generation == std::numeric_limits<std::uint64_t>::max() ? generation : generation + 1;
}

bool blank(const std::string& text) { return shell::trim_unicode_white_space(text).empty(); }

// The new record of a font save, from the stored one when there is one.
LocalProjectSummary saved_record(const std::string& id, const SaveProjectRequest& request,
                                 std::uint64_t size, std::uint64_t now, std::uint32_t basic_count,
                                 bool font_changed, const std::optional<LocalProjectSummary>& stored) {
  // Starting from the stored record keeps what a font save does not set, such as the registry
  // revision and the conflict and warning fields.
  LocalProjectSummary p = stored.value_or(LocalProjectSummary{});
  p.id = id;
  p.name = request.name;
  p.format = project_format(request.name);
  p.size = size;
  p.updated_at = now;
  if (!stored) p.created_at = now;
  // A positive count from the caller wins, then a positive count read from the font; with neither,
  // the stored count stays. A request of 0 with 3 masters found in the file gives 3.
  if (request.master_count.value_or(0) > 0)
    p.master_count = *request.master_count;
  else if (basic_count > 0)
    p.master_count = basic_count;
  // A missing or blank path leaves the stored one in place.
  if (request.original_source_path && !blank(*request.original_source_path))
    p.original_source_path = request.original_source_path;
  // Saving the same bytes again, for example under a new name, does not count as a change to
  // publish. With changed bytes a stored generation of 4 becomes 5, and a record without a
  // predecessor starts at 1.
  if (font_changed) {
    p.has_unpublished_changes = true;
    p.local_change_generation = stored ? raised(stored->local_change_generation) : 1;
  }
  return p;
}

void load_history_trace(const std::string& project_id, const std::string& outcome) {
  std::string line =
      "LOAD HISTORY TRACE · phase=font-save-sync · project=" + project_id + " · " + outcome + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Reports the saved font to the load history; only traces the outcome.
void record_font_load(shell::App& app, const platform::WindowPtr& window,
                      const LocalProjectSummary& record, std::uint64_t now) {
  LoadHistoryEntry entry;
  entry.id = platform::new_uuid_v4();
  entry.project_id = record.id;
  entry.name = record.name;
  entry.format = record.format;
  entry.master_count = record.master_count;
  entry.loaded_at = now;
  entry.project_exists = true;
  // A failed sync ends in the trace and is not passed on, so it cannot fail a save that is already
  // on disk.
  auto synced = sync_remote_load_history(app, window, {entry});
  if (synced)
    load_history_trace(record.id, "result=ok · returned=" + std::to_string(synced->size()));
  else
    load_history_trace(record.id, "result=failed · error=" + synced.error());
}

}  // namespace

Result<LocalProjectSummary> save_local_project(shell::App& app, const platform::WindowPtr& window,
                                               const SaveProjectRequest& request) {
  // Both checks come before any folder is made, so refused input leaves nothing on disk.
  auto bytes = engine::decode_base64(request.base64);
  if (!bytes) return Failure{kProjectDataInvalid};
  if (!engine::font_size_allowed(bytes->size())) return Failure{kFontTooLarge};

  // A given identifier is kept in its canonical (lower-case) form.
  const auto given_id = request.project_id ? canonical_project_id(*request.project_id) : std::nullopt;
  // An identifier that does not parse as a UUID is treated like none and the font goes under a new
  // one. A valid identifier counts as existing even when its folder is not there yet, which
  // matters when the registry refuses the publish.
  const bool given = given_id.has_value();
  const std::string id = given ? *given_id : platform::new_uuid_v4();
  const bool created = !given;

  auto projects = projects_directory(app);
  if (!projects) return Failure{projects.error()};
  const fs::path folder = *projects / id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) return Failure{kProjectFolderNotCreated};

  // A source file that is missing or cannot be read counts as a changed font, so it is written and
  // published.
  auto old_bytes = read_file_bytes(folder / kSourceFile);
  const bool font_changed = !old_bytes || *old_bytes != *bytes;
  old_bytes.reset();

  const std::uint64_t now = shell::unix_now();
  const std::uint32_t basic_count = basic_master_count(request.name, *bytes);
  const std::uint64_t size = bytes->size();

  // The order of the two writes lets a reader tell a save cut short: a
  // project with metadata gets its new metadata (new `size`, raised
  // generation, unpublished changes) before its font, so its metadata is
  // never older than its font; a font whose length differs from `size` is
  // the one from before a save that did not finish (start-up repairs the
  // record, see tidy_project_folders). A project without metadata gets its
  // font first: cut short, it has no metadata and is not listed.
  auto write_font = [&]() -> bool {
    // The old previews go before the new font is written, so a save cut short between the two
    // leaves no previews rather than outdated ones. An error here does not stop the save.
    if (font_changed) fs::remove_all(folder / kPreviewsFolder, ec);
    return !shell::write_file_atomically(folder / kSourceFile, *bytes);
  };
  bool font_written = false;
  if (!fs::exists(folder / kProjectFile, ec)) {
    if (!write_font()) return Failure{kProjectNotSaved};
    font_written = true;
  }

  LocalProjectSummary record;
  std::optional<LocalProjectSummary> stored;
  {
    auto guard = lock_project_metadata();
    if (!guard) return Failure{guard.error()};
    // The record is read inside the lock so that changes made by other commands up to now are
    // carried over. A record that is missing or invalid gives nothing, and a fresh one is built.
    stored = read_project_in_folder(*projects, id).project;
    record = saved_record(id, request, size, now, basic_count, font_changed, stored);
    auto text = pretty_project_text(record);
    if (!text) return Failure{text.error()};
    // For a project that already had metadata the font is still untouched at this point, so
    // failing here leaves the old pair as it was.
    if (shell::write_file_atomically(folder / kProjectFile, *text))
      return Failure{kMetadataNotSaved};
  }
  if (!font_written && !write_font()) {
    // The metadata goes back to describing the font that is still there.
    if (auto guard = lock_project_metadata()) {
      // With no valid earlier record to put back, the placeholder failure leads to the branch that
      // removes the new file, since it describes a font that was not stored.
      auto text = stored ? pretty_project_text(*stored) : Result<std::string>(Failure{""});
      if (text) (void)shell::write_file_atomically(folder / kProjectFile, *text);
      else fs::remove(folder / kProjectFile, ec);
    }
    return Failure{kProjectNotSaved};
  }
  bytes.reset();
  // An unchanged font ends here with its metadata saved: nothing is published and no load is
  // reported.
  if (!font_changed) return record;

  auto outcome = publish_project_to_registry(app, window, record, shell::device_id(), true, false);
  if (auto* accepted = std::get_if<ProjectRegistryUpdate>(&outcome)) {
    auto merged = merge_registry_publish_success(app, record, accepted->revision);
    if (!merged) return Failure{merged.error()};
    record = std::move(*merged);
  } else {
    const auto& refusal = std::get<ProjectRegistryServiceError>(outcome);
    // A project whose identifier was made in this call is removed again when the publish fails,
    // also when the registry could not be reached. An existing project keeps its new font, the
    // error is merged into its record and the save still succeeds.
    if (created) {
      fs::remove_all(folder, ec);
      return Failure{refusal.error};
    }
    auto merged = merge_registry_publish_error(app, record, refusal);
    if (!merged) return Failure{merged.error()};
    record = std::move(*merged);
    registry_trace("source-save · project=" + id + " · error=" + refusal.error);
  }

  record_font_load(app, window, record, now);
  return record;
}

std::optional<std::string> save_local_project_state(shell::App& app, const std::string& given_id,
                                                    const std::string& state_json,
                                                    std::optional<std::uint32_t> master_count) {
  const auto canonical = canonical_project_id(given_id);
  if (!canonical) return kInvalidProjectId;
  const std::string& project_id = *canonical;
  if (!shell::is_json_value(state_json)) return kStateInvalid;
  auto projects = projects_directory(app);
  if (!projects) return projects.error();
  const fs::path folder = *projects / project_id;
  std::error_code ec;
  // The state is stored only for a project that has metadata; no folder is created for an unknown
  // identifier.
  if (!fs::exists(folder / kProjectFile, ec)) return kProjectNotFound;

  auto old_state = read_file_bytes(folder / kStateFile);
  // The comparison is byte by byte, so the same JSON with different spacing counts as a change.
  const bool changed = !old_state || *old_state != state_json;
  // Only a readable old state becomes the backup, so a damaged state.json does not replace a good
  // earlier copy. Failing to write the backup does not stop the save.
  if (old_state && shell::is_json_value(*old_state))
    (void)shell::write_file_atomically(folder / kPreviousStateFile, *old_state);
  if (shell::write_file_atomically(folder / kStateFile, state_json)) return kStateNotSaved;

  auto guard = lock_project_metadata();
  if (!guard) return guard.error();
  auto read = read_project_in_folder(*projects, project_id);
  // The state is already stored, so a record that cannot be read is left alone and the save still
  // counts as done.
  if (!read.project) return std::nullopt;
  LocalProjectSummary record = *read.project;
  const std::uint32_t count = master_count.value_or(0);
  if (changed) {
    if (count > 0) record.master_count = count;
    record.updated_at = shell::unix_now();
    record.has_unpublished_changes = true;
    // Only changed state raises the generation. If the state is the same but the count goes from 2
    // to 3, the branch below stores the 3 and leaves time and generation alone; a count of 0 or
    // none changes nothing.
    record.local_change_generation = raised(record.local_change_generation);
  } else if (count > 0 && count != record.master_count) {
    record.master_count = count;
  } else {
    return std::nullopt;
  }
  auto text = pretty_project_text(record);
  if (!text) return text.error();
  if (shell::write_file_atomically(folder / kProjectFile, *text)) return kMetadataNotUpdated;
  return std::nullopt;
}

std::optional<std::string> dismiss_project_warning(shell::App& app, const std::string& given_id,
                                                   std::uint64_t remote_revision) {
  const auto canonical = canonical_project_id(given_id);
  if (!canonical) return kInvalidProjectId;
  const std::string& project_id = *canonical;
  auto projects = projects_directory(app);
  if (!projects) return projects.error();
  auto guard = lock_project_metadata();
  if (!guard) return guard.error();
  auto read = read_project_in_folder(*projects, project_id);
  if (read.status == ProjectRead::Status::missing) return kProjectNotFound;
  if (!read.project) return kMetadataInvalid;
  LocalProjectSummary record = *read.project;
  record.warning_dismissed = true;
  // Revision 0 is stored as 1, while 7 stays 7.
  record.warning_dismissed_revision = remote_revision == 0 ? 1 : remote_revision;
  // This writer takes no lock itself, so the guard above has to live until it returns.
  return write_local_project_metadata(app, record);
}

}  // namespace tl::projects
