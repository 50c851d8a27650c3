/*
 * Keeps project records as JSON files under Users, the account's key, Projects and the project's
 * identifier, and derives a format name and a master count from a font file. Reading goes from
 * file bytes through a strict parse to a record that must name its own folder; writing goes
 * through one JSON builder and an atomic file write. The readers and the plain metadata writer
 * take no lock, so code that reads a record, changes it and writes it back has to hold the guard
 * from lock_project_metadata throughout. A clean-up pass removes old temporary files and repairs
 * records whose size disagrees with the font.
 */
#include "projects/store.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "engine/whole_file.h"
#include "platform/random.h"
#include "projects/json_members.h"
#include "shell/files.h"
#include "shell/commands.h"
#include "shell/keychain.h"
#include "shell/strict_json.h"
#include "shell/utf8.h"

namespace tl::projects {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// An absent text is written as null, so the key stays in the file.
ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// The lock is built on first use, and one lock serves every project and account in the process.
platform::Guarded<ProjectMetadataRight>& PROJECT_METADATA_LOCK() {
  static platform::Guarded<ProjectMetadataRight> lock;
  return lock;
}

}  // namespace

// The keys come out in the order they are set here. Each name must match the one in
// local_project_from_json, or the field is lost on the next read.
ordered_json local_project_json(const LocalProjectSummary& p) {
  ordered_json j = ordered_json::object();
  j["id"] = p.id;
  j["name"] = p.name;
  j["format"] = p.format;
  j["size"] = p.size;
  j["updatedAt"] = p.updated_at;
  j["createdAt"] = p.created_at;
  j["masterCount"] = p.master_count;
  j["originalSourcePath"] = optional_text(p.original_source_path);
  j["revision"] = p.revision;
  j["hasUnpublishedChanges"] = p.has_unpublished_changes;
  j["localChangeGeneration"] = p.local_change_generation;
  j["syncConflict"] = p.sync_conflict;
  j["registrySyncError"] = optional_text(p.registry_sync_error);
  j["warningDismissed"] = p.warning_dismissed;
  j["warningDismissedRevision"] = p.warning_dismissed_revision;
  return j;
}

Result<std::string> pretty_project_text(const LocalProjectSummary& project) {
  try {
    // A strict dump throws on text that is not valid UTF-8; the catch turns that into a failure,
    // so such a record is not written to disk.
    return local_project_json(project).dump(2);
  } catch (const json::exception& e) {
    return Failure{e.what()};
  }
}

std::string compact_project_text(const LocalProjectSummary& project) {
  // Bytes that are not valid UTF-8 become the replacement character here, so bad text does not
  // throw as it does in the pretty form. The -1 keeps the output on one line.
  return local_project_json(project).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<LocalProjectSummary> local_project_from_json(const json& o) {
  if (!o.is_object()) return std::nullopt;
  LocalProjectSummary p;
  // The chain stops at the first member that fails, and the whole record is then refused rather
  // than answered half filled.
  bool ok = member_text(o, "id", p.id, true) && member_text(o, "name", p.name, true) &&
            member_text(o, "format", p.format, true) && member_unsigned(o, "size", p.size, true) &&
            member_unsigned(o, "updatedAt", p.updated_at, true) &&
            member_unsigned(o, "createdAt", p.created_at, false) &&
            member_unsigned(o, "masterCount", p.master_count, false) &&
            member_nullable_text(o, "originalSourcePath", p.original_source_path) &&
            member_unsigned(o, "revision", p.revision, false) &&
            member_flag(o, "hasUnpublishedChanges", p.has_unpublished_changes) &&
            member_unsigned(o, "localChangeGeneration", p.local_change_generation, false) &&
            member_flag(o, "syncConflict", p.sync_conflict) &&
            member_nullable_text(o, "registrySyncError", p.registry_sync_error) &&
            member_flag(o, "warningDismissed", p.warning_dismissed) &&
            member_unsigned(o, "warningDismissedRevision", p.warning_dismissed_revision, false);
  if (!ok) return std::nullopt;
  return p;
}

std::optional<LocalProjectSummary> read_local_project(std::string_view text) {
  auto value = shell::parse_json_value(text, 0, shell::Repeats::refuse);
  if (!value) return std::nullopt;
  return local_project_from_json(*value);
}

Result<fs::path> projects_directory(shell::App& app) {
  std::string key;
  try {
    // The key depends on the account in the app state, so the same call can lead to another folder
    // after a change of account.
    key = shell::account_storage_key(app.state<shell::AppState>());
  } catch (const shell::CommandError& e) {
    return Failure{e.what()};
  }
  // With an empty data folder the path below would be relative and land in the current working
  // directory.
  if (app.paths.data_dir.empty()) return Failure{"The application data folder is unknown."};
  fs::path folder = fs::path(app.paths.data_dir) / "Users" / key / "Projects";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) return Failure{kFolderNotCreated};
  return folder;
}

Result<std::vector<LocalProjectSummary>> list_local_projects(shell::App& app) {
  auto folder = projects_directory(app);
  if (!folder) return Failure{folder.error()};
  std::error_code ec;
  fs::directory_iterator it(*folder, ec);
  if (ec) return Failure{kProjectsUnreadable};
  std::vector<LocalProjectSummary> projects;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    // An error part way through ends the walk, and the projects found so far are still answered.
    if (ec) break;
    const fs::path entry = it->path();
    auto text = read_file_bytes(entry / kProjectFile);
    if (!text) continue;
    auto project = read_local_project(*text);
    if (!project) continue;
    // A record only counts in the folder it names, so a copied or edited
    // file can never direct metadata writes to another folder.
    if (!is_project_id(project->id) || entry.filename().string() != project->id) continue;
    projects.push_back(std::move(*project));
  }
  // Newest first; projects with the same time keep the order in which the folder listed them.
  std::stable_sort(projects.begin(), projects.end(),
                   [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
  return projects;
}

// Expects the caller to hold the metadata guard when the record comes from an earlier read;
// otherwise a change made in between would be overwritten.
std::optional<std::string> write_local_project_metadata(shell::App& app,
                                                        const LocalProjectSummary& project) {
  auto folder = projects_directory(app);
  if (!folder) return folder.error();
  auto text = pretty_project_text(project);
  if (!text) return text.error();
  return shell::write_file_atomically(*folder / project.id / kProjectFile, *text);
}

ProjectRead read_project_in_folder(const fs::path& projects, const std::string& project_id) {
  auto text = read_file_bytes(projects / project_id / kProjectFile);
  // A file that exists but cannot be read is also reported as missing; invalid means that it was
  // read but its content was refused.
  if (!text) return {ProjectRead::Status::missing, std::nullopt};
  auto project = read_local_project(*text);
  // A record that names another folder is not this project's.
  if (!project || project->id != project_id) return {ProjectRead::Status::invalid, std::nullopt};
  return {ProjectRead::Status::ok, std::move(project)};
}

// Falls back to the snapshot when the folder, the identifier or the stored record is no good, so
// the caller gets a record in each case, though perhaps not the latest.
LocalProjectSummary latest_local_project_metadata(shell::App& app,
                                                  const LocalProjectSummary& snapshot) {
  auto folder = projects_directory(app);
  if (!folder || !is_project_id(snapshot.id)) return snapshot;
  auto read = read_project_in_folder(*folder, snapshot.id);
  return read.project ? *read.project : snapshot;
}

// The lock stays held for as long as the returned guard lives, so keep its scope short and do not
// ask for it again inside.
Result<ProjectMetadataGuard> lock_project_metadata() {
  auto held = PROJECT_METADATA_LOCK().lock();
  if (!held) return Failure{kMetadataLockUnavailable};
  return std::move(*held);
}

namespace {

bool stale(const fs::path& file, std::uint64_t seconds) {
  std::error_code ec;
  const auto written = fs::last_write_time(file, ec);
  // A file whose time cannot be read counts as fresh and is kept. With a limit of 3600, a file
  // written exactly 3600 seconds ago is already stale.
  if (ec) return false;
  return fs::file_time_type::clock::now() - written >= std::chrono::seconds(seconds);
}

void repair_cut_short_save(const fs::path& folder) {
  const std::string id = folder.filename().string();
  // Only folders named by an identifier in canonical form are touched; an upper-case name is
  // passed over.
  if (!is_project_id(id) || canonical_project_id(id) != id) return;
  std::error_code ec;
  const auto font_size = fs::file_size(folder / kSourceFile, ec);
  if (ec) return;
  auto guard = lock_project_metadata();
  if (!guard) return;
  auto read = read_project_in_folder(folder.parent_path(), id);
  // Equal sizes mean there is nothing to repair. If the record says 2000 bytes and the font has
  // 1500, the record gets 1500 and is marked as having unpublished changes.
  if (!read.project || read.project->size == font_size) return;
  LocalProjectSummary record = *read.project;
  record.size = font_size;
  record.has_unpublished_changes = true;
  // A failed write is ignored: the sizes still differ, so the next pass tries again.
  if (auto text = pretty_project_text(record))
    (void)shell::write_file_atomically(folder / kProjectFile, *text);
}

}  // namespace

// Goes through the folders of every account, not just the current one. The result counts removed
// temporary files, not repaired records.
std::size_t tidy_project_folders(shell::App& app, std::uint64_t stale_after_seconds) {
  if (app.paths.data_dir.empty()) return 0;
  std::size_t removed = 0;
  std::error_code ec;
  const fs::path users = fs::path(app.paths.data_dir) / "Users";
  for (fs::directory_iterator account(users, ec), end; !ec && account != end; account.increment(ec)) {
    const fs::path projects = account->path() / "Projects";
    // The status is that of the entry itself, so a Projects folder that is a link is skipped.
    if (!fs::is_directory(fs::symlink_status(projects, ec))) continue;
    // Only our own temporary names, in real folders (links are not followed).
    for (fs::recursive_directory_iterator it(projects, ec), last; !ec && it != last; it.increment(ec)) {
      // Depth 0 is a project folder, 1 a file inside it and 2 a file in one of its subfolders;
      // anything deeper is skipped and not entered.
      if (it.depth() > 2) {
        it.disable_recursion_pending();
        continue;
      }
      const auto status = it->symlink_status(ec);
      if (ec) break;
      // The age limit protects a temporary file that a running save may still be writing.
      if (fs::is_regular_file(status) && shell::is_atomic_write_temporary(it->path().filename().native()) &&
          stale(it->path(), stale_after_seconds)) {
        // A separate error code keeps a failed removal from ending the walk.
        std::error_code gone;
        if (fs::remove(it->path(), gone)) ++removed;
      }
    }
    // An error in the walk above does not keep the repairs of the same folder from running.
    ec.clear();
    for (fs::directory_iterator project(projects, ec), none; !ec && project != none; project.increment(ec))
      if (project->is_directory(ec)) repair_cut_short_save(project->path());
    ec.clear();
  }
  return removed;
}

std::string project_format(std::string_view file_name) {
  // Tested first because the last extension alone would give "ZIP".
  if (ends_with_lowercase(file_name, ".ufo.zip")) return "UFO ZIP";
  std::string_view last = file_name;
  // Only the part after the last slash counts, so "fonts.v2/Demo" gives "FONT" and not the text
  // after the folder's dot.
  if (auto slash = last.rfind('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "FONT";
  std::string_view extension = last.substr(dot + 1);
  // The format goes into project.json, whose strict writer would fail on invalid UTF-8.
  if (!shell::valid_utf8(extension)) return "FONT";
  std::string upper(extension);
  // Upper case for ASCII letters; other characters are kept as they are.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

namespace {

// Counts the outermost brace blocks in the first parenthesised list after "fontMaster", without
// parsing the rest. In fontMaster = ({a = {b = 1;};}, {c = "}";}); the inner block and the quoted
// brace are passed over, and the result is 2.
std::uint32_t count_glyphs_masters(std::string_view text) {
  if (!shell::valid_utf8(text)) return 0;
  auto key = text.find("fontMaster");
  if (key == std::string_view::npos) return 0;
  auto open = text.find('(', key);
  if (open == std::string_view::npos) return 0;
  // Starts at 1 because the scan begins just after the opening parenthesis.
  int parens = 1;
  int braces = 0;
  std::uint32_t count = 0;
  bool in_string = false;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '(': ++parens; break;
      case ')':
        // This closes the list itself, so later blocks in the file are not counted.
        if (parens == 1) return count;
        --parens;
        break;
      case '{':
        if (braces == 0 && parens == 1) ++count;
        ++braces;
        break;
      case '}':
        if (braces > 0) --braces;
        break;
      default: break;
    }
  }
  // The text ended before the list was closed; the blocks seen so far are the answer.
  return count;
}

}  // namespace

// A result of 0 means that the count is not known from the file, and a font save then keeps the
// count it already has.
std::uint32_t basic_master_count(std::string_view file_name, std::string_view bytes) {
  if (ends_with_lowercase(file_name, ".glyphs")) return count_glyphs_masters(bytes);
  if (ends_with_lowercase(file_name, ".ufo.zip")) return 1;
  return 0;
}

// Only the name is lowered, so the suffix has to be passed in lower case: "Demo.GLYPHS" matches
// ".glyphs" but not ".GLYPHS".
bool ends_with_lowercase(std::string_view name, std::string_view suffix) {
  return shell::ascii_lowercase(name).ends_with(suffix);
}

// Any status but ok gives nothing, so callers cannot tell a missing file from an unreadable one.
std::optional<std::string> read_file_bytes(const fs::path& path) {
  engine::WholeFile file = engine::read_whole_file(path);
  if (file.status != engine::WholeFile::Status::ok) return std::nullopt;
  return std::move(file.bytes);
}

// Tells whether the text parses as a UUID, not whether it is in canonical form; where that
// matters, compare it with canonical_project_id as the repair does.
bool is_project_id(const std::string& text) { return platform::parse_uuid(text).has_value(); }

std::optional<std::string> canonical_project_id(const std::string& text) {
  return platform::parse_uuid(text);
}

}  // namespace tl::projects
