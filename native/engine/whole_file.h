// Whole files of the engine commands: fonts read and written for the engine,
// cached previews, engine outputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tl::engine {

struct WholeFile {
  enum class Status { ok, missing, too_large, failed } status = Status::failed;
  std::string bytes;  // the whole file when ok
};

// The whole regular file at `path`. `missing` when nothing is there;
// `too_large` (without reading it all) when it holds more than `limit` bytes;
// `failed` for a folder, a named pipe or any other failure.
WholeFile read_whole_file(const std::filesystem::path& path,
                          std::optional<std::uint64_t> limit = std::nullopt);

// Creates (or truncates) the file at `path` with `bytes`; false when any
// step fails. For files of one request's own work folder; shared files are
// written with shell::atomic_write.
bool write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tl::engine
