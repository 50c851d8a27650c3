/*
 * Decides what an import may unpack and which copy of a project survives, from its arguments
 * alone, with no file access or shared state. Entry names are split and matched against the known
 * project shapes, and the first part is brought to one UUID form so that different spellings of an
 * id land in the same folder. The merge rule looks at revisions first and at times only where
 * revisions are equal.
 */
#include "backup/import_rules.h"

#include <cctype>

#include "backup/archive.h"
#include "engine/preview.h"
#include "platform/random.h"

namespace tl::backup {

namespace {

// Empty text passes, so the caller checks the length. The unsigned char keeps bytes above 127 from
// reaching isxdigit as negative values, which is undefined.
bool all_hex(std::string_view text) {
  for (unsigned char c : text)
    if (!std::isxdigit(c)) return false;
  return true;
}

}  // namespace

std::optional<std::string> normalized_project_id(std::string_view text) {
  std::string_view body = text;
  // 45 is 9 characters of prefix plus 36 of UUID; 38 is the same 36 inside braces.
  if (body.size() == 45 && (body.substr(0, 9) == "urn:uuid:" || body.substr(0, 9) == "URN:UUID:"))
    body.remove_prefix(9);
  else if (body.size() == 38 && body.front() == '{' && body.back() == '}')
    body = body.substr(1, 36);
  std::string hyphenated;
  if (body.size() == 32 && all_hex(body)) {
    hyphenated = std::string(body.substr(0, 8)) + "-" + std::string(body.substr(8, 4)) + "-" +
                 std::string(body.substr(12, 4)) + "-" + std::string(body.substr(16, 4)) + "-" +
                 std::string(body.substr(20));
  } else {
    hyphenated = std::string(body);
  }
  return platform::parse_uuid(hyphenated);
}

EntryCheck check_archive_entries(const std::vector<ArchiveRow>& rows) {
  EntryCheck check;
  std::uint64_t sum = 0;
  for (const auto& row : rows) {
    const std::string& name = row.name;
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
      return {kUnsafePath, {}};
    std::vector<std::string> parts;
    long depth = 0;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
      std::size_t slash = name.find('/', start);
      std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      // Empty parts and a "." after the first are dropped, so "a//b" and "a/./b" both give two
      // parts. A ".." that stays inside the root is kept as a part and matches no project shape,
      // so "a/../b" is refused below.
      if (!part.empty() && !(part == "." && !first)) {
        if (part == "..") {
          if (--depth < 0) return {kUnsafePath, {}};
        } else if (part != ".") {
          ++depth;
        }
        parts.push_back(part);
      }
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    if (name == "manifest.json" || name.back() == '/') {
      check.places.push_back({});
      continue;
    }
    if (parts.size() != 2 && parts.size() != 3) return {kUnexpectedFile, {}};
    auto id = normalized_project_id(parts[0]);
    // Stays 0 when no project shape matches.
    std::uint64_t limit = 0;
    if (parts.size() == 2 && (parts[1] == projects::kProjectFile || parts[1] == projects::kStateFile))
      limit = kMaxJsonEntry;
    else if (parts.size() == 2 && parts[1] == projects::kSourceFile)
      limit = kMaxFontEntry;
    else if (parts.size() == 3 && parts[1] == projects::kPreviewsFolder &&
             engine::valid_preview_cache_file_name(parts[2]))
      limit = kMaxFontEntry;
    if (!id || limit == 0) return {kUnexpectedProjectFile, {}};
    if (row.declared_size > limit) return {kEntryTooLarge, {}};
    // Saturates instead of wrapping. Eighteen fonts at their limit sum to 2,076,180,480 and pass;
    // a nineteenth makes 2,191,523,840 and is refused.
    sum = row.declared_size > UINT64_MAX - sum ? UINT64_MAX : sum + row.declared_size;
    if (sum > kMaxProjectEntries) return {kExpandsTooFar, {}};
    parts[0] = *id;
    check.places.push_back({std::move(parts)});
  }
  return check;
}

bool backup_copy_wins(const std::optional<projects::LocalProjectSummary>& local,
                      const projects::LocalProjectSummary& backup) {
  if (!local) return true;
  const auto& l = *local;
  if (l.revision == 0 && backup.revision == 0)
    return !l.has_unpublished_changes && backup.updated_at > l.updated_at;
  // Unequal revisions decide alone: backup 5 replaces local 4 even over unpublished changes. At an
  // equal revision above 0 the backup needs a marked conflict, no unpublished changes and a later
  // time; equal times keep the local copy.
  if (l.revision != backup.revision) return backup.revision > l.revision;
  return !l.has_unpublished_changes && l.sync_conflict && backup.updated_at > l.updated_at;
}

projects::LocalProjectSummary installed_copy(projects::LocalProjectSummary backup) {
  backup.has_unpublished_changes = false;
  backup.sync_conflict = false;
  backup.registry_sync_error.reset();
  backup.warning_dismissed = false;
  backup.warning_dismissed_revision = 0;
  backup.original_source_path.reset();
  return backup;
}

std::string import_message(std::uint64_t imported, std::uint64_t kept, std::uint64_t recovered) {
  std::string note;
  if (recovered > 0)
    note = " " + std::to_string(recovered) +
           " conflicted local project copy preserved in its Recovery folder.";
  if (kept == 0) return std::to_string(imported) + " projects imported securely." + note;
  return std::to_string(imported) + " newer projects imported; " + std::to_string(kept) +
         " equal or newer local projects kept." + note;
}

}  // namespace tl::backup
