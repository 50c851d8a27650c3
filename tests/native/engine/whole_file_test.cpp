/*
 * Checks read_whole_file against a table of paths in a fresh temporary folder, each case pairing a
 * path and an optional byte limit with the expected status, and expecting bytes only when that
 * status is ok.
 */
#include "engine/whole_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

namespace tl::engine {
namespace {

namespace fs = std::filesystem;
using Status = WholeFile::Status;

TEST(ReadWholeFileTest, OnlyARegularFileWithinTheLimitIsRead) {
  // mkdtemp writes the folder's real name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/tl-whole-file-test-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  // The file is 9 bytes long, the zero byte included: a limit of 9 lets it through, 8 gives
  // too_large.
  ASSERT_TRUE(write_whole_file(folder / "font", std::string("OTTO\0rest", 9)));
  fs::create_symlink(folder / "font", folder / "link");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* what;
    fs::path path;
    std::optional<std::uint64_t> limit;
    Status status;
  } cases[] = {
      {"a regular file", folder / "font", std::nullopt, Status::ok},
      {"exactly the limit", folder / "font", 9, Status::ok},
      {"through a link", folder / "link", std::nullopt, Status::ok},
      {"above the limit", folder / "font", 8, Status::too_large},
      {"nothing there", folder / "none", std::nullopt, Status::missing},
      {"below a file", folder / "font" / "x", std::nullopt, Status::missing},
      {"a folder", folder, std::nullopt, Status::failed},
      {"a named pipe, without waiting for a writer", folder / "pipe", std::nullopt, Status::failed},
  };
  for (const auto& c : cases) {
    WholeFile file = read_whole_file(c.path, c.limit);
    EXPECT_EQ(file.status, c.status) << c.what;
    EXPECT_EQ(file.bytes, c.status == Status::ok ? std::string("OTTO\0rest", 9) : "") << c.what;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tl::engine
