// What import accepts of an archive and how it chooses between the local
// and the backup's copy of a project: pure functions over names, sizes and
// records, so every archive check can run over the central directory before
// anything is extracted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "projects/store.h"

namespace tl::backup {

// A project identifier in one of the usual UUID text forms (hyphenated,
// 32 digits, in braces, or after "urn:uuid:"; letters in either case) as
// lower-case hyphenated text; nothing when it is not one.
std::optional<std::string> normalized_project_id(std::string_view text);

// An archive entry as the central directory declares it.
struct ArchiveRow {
  std::string name;
  std::uint64_t declared_size = 0;
};

// Where an entry that passed the checks goes under the staging folder:
// the normalised project id, then its remaining parts. Empty for the
// manifest and folder entries, which are not extracted.
struct EntryPlace {
  std::vector<std::string> parts;
};

// Checks every row in archive order: safe names, the manifest and folder
// entries skipped, the project shapes, each shape's size limit and the sum
// of all declared sizes (at most 2 GiB, saturating). The first failure's
// sentence, or the place of each row.
struct EntryCheck {
  std::optional<std::string> failure;
  std::vector<EntryPlace> places;  // one per row when no failure
};
EntryCheck check_archive_entries(const std::vector<ArchiveRow>& rows);

// Whether the backup's copy B replaces the local project L (nothing: no
// readable local project).
bool backup_copy_wins(const std::optional<projects::LocalProjectSummary>& local,
                      const projects::LocalProjectSummary& backup);

// B as it is installed: publication and warning state cleared.
projects::LocalProjectSummary installed_copy(projects::LocalProjectSummary backup);

// "2 projects imported securely.", "1 newer projects imported; 1 equal or
// newer local projects kept." and the recovery note.
std::string import_message(std::uint64_t imported, std::uint64_t kept, std::uint64_t recovered);

inline constexpr const char* kUnsafePath = "The backup contains an unsafe path.";
inline constexpr const char* kUnexpectedFile = "The backup contains an unexpected file.";
inline constexpr const char* kUnexpectedProjectFile = "The backup contains an unexpected project file.";
inline constexpr const char* kEntryTooLarge = "The backup contains a project file that is too large.";
inline constexpr const char* kExpandsTooFar = "The backup expands beyond the safe import limit.";

}  // namespace tl::backup
