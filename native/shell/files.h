// Shared file and time helpers: whole-file replacement, portable JSON
// documents and the clocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tl::shell {

// Replaces the file at `target` with `content` so that a reader sees either
// the old or the whole new file: writes ".NAME.UUID.tmp" in the same folder
// (NAME is "tessolume" when the target has no valid UTF-8 file name),
// flushes it to disk, renames it over the target and flushes the folder. The target is never
// opened itself. On failure the temporary file is removed and CommandError
// carries one of the sentences below.
void atomic_write(const std::string& target, std::string_view content);

// The temporary file atomic_write would write for `target`: ".NAME.UUID.tmp"
// in the target's folder; nothing when the target names no file in a folder.
std::optional<std::string> temporary_sibling(const std::string& target);

// Whether a file name has the form of atomic_write's temporary files
// (".NAME.UUID.tmp", the UUID in lower case).
bool is_atomic_write_temporary(std::string_view name);

// atomic_write with its failure sentence returned instead of thrown; nothing
// when the file was replaced.
std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view content);

inline constexpr const char* kDestinationInvalid = "The destination folder is invalid.";
inline constexpr const char* kTemporaryNotCreated = "The temporary project file could not be created.";
inline constexpr const char* kDataNotWritten = "The project data could not be written.";
inline constexpr const char* kDataNotSynchronized = "The project data could not be synchronized.";
inline constexpr const char* kDataNotCommitted = "The project data could not be committed.";

// Removes the members "originalSourcePath", "original_source_path",
// "sourcePath" and "source_path" from every object at every depth, inside
// arrays as well as objects; nothing else changes.
void remove_machine_local_paths(nlohmann::json& value);

// Parses `bytes` as one JSON document (nothing after it, nesting at most 128
// deep), removes the machine-local paths and prints it with two spaces of
// indentation, the members of every object in ascending byte order and no
// final line break. CommandError(kPortableJsonInvalid) when the bytes are not
// such a document.
std::string portable_json_document(std::string_view bytes);

inline constexpr const char* kPortableJsonInvalid = "Portable project metadata is invalid JSON.";

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 when the clock reads earlier.
std::uint64_t unix_now();

// "Unix " and the seconds of unix_now; "Current session" when the clock reads
// earlier than 1970.
std::string chrono_now();

}  // namespace tl::shell
