// Helpers of the backup tests: what Python's zipfile and the independent
// backup reader (tests/backup) make of our files.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "projects/project_fixture.h"

namespace tl::backup::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Run {
  int status;
  std::string out;
};

// Runs a shell command line (arguments quoted by the caller) with `input`
// on its standard input.
inline Run run_command_line(const std::string& line, const std::string& input = "") {
  fs::path in = fs::temp_directory_path() / ("tl-backup-in-" + std::to_string(::getpid()));
  projects::testing::write_file(in, input);
  std::string full = line + " < '" + in.string() + "'";
  FILE* pipe = ::popen(full.c_str(), "r");
  std::string out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  int status = ::pclose(pipe);
  fs::remove(in);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

inline fs::path backup_scripts() { return fs::path(TL_SOURCE_DIR) / "tests" / "backup"; }

// Python's zipfile listing of an archive (see tests/backup/zip_listing.py).
inline Json zip_listing(const fs::path& archive) {
  auto run = run_command_line("/usr/bin/python3 " + quoted(backup_scripts() / "zip_listing.py") +
                              " " + quoted(archive));
  if (run.status != 0) return nullptr;
  return Json::parse(run.out);
}

inline std::vector<std::string> entry_names(const Json& listing) {
  std::vector<std::string> names;
  for (const auto& e : listing) names.push_back(e["name"].get<std::string>());
  return names;
}

// Opens a backup with the Python reader: the header, or null when refused.
inline Json python_open(const fs::path& backup, const fs::path& output, const std::string& owner,
                        const std::string& secret_base64) {
  auto run = run_command_line("/usr/bin/python3 " + quoted(backup_scripts() / "open_backup.py") +
                                  " " + quoted(backup) + " " + quoted(output) + " '" + owner + "'",
                              secret_base64);
  if (run.status != 0) return nullptr;
  return Json::parse(run.out);
}

}  // namespace tl::backup::testing
