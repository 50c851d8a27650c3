/*
 * Checks atomic file replacement, the portable form of JSON documents and the two clock readings.
 * The write tests work in a temporary folder of their own and list it after writing, so a
 * temporary file left beside the target shows up as an extra name. Small helpers turn a thrown
 * CommandError into a string, which lets the case tables compare successes and failures in the
 * same way.
 */
#include "shell/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/commands.h"

namespace tl::shell {
namespace {

namespace fs = std::filesystem;

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tl-files-test-XXXXXX";
    // mkdtemp fills in the six X characters in place, so the pattern has to be a writable array.
    // The path member copies the result before that array goes out of scope.
    folder = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
    // directory_iterator gives entries in no specified order; sorting makes the lists comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  // An empty string stands for success. An exception of another type passes through and fails the
  // test.
  std::string error_of(const std::string& target, const std::string& content) {
    try {
      atomic_write(target, content);
      return "";
    } catch (const CommandError& e) {
      return e.what();
    }
  }

  fs::path folder;
};

TEST_F(AtomicWrite, ReplacesTheWholeFileAndLeavesNothingElse) {
  const std::string target = folder / "project.json";
  // The contents shrink from case to case, so bytes left over from a longer earlier version would
  // show in the next read.
  const char* contents[] = {"a first, longer content", "short", ""};
  for (const char* content : contents) {
    EXPECT_EQ(error_of(target, content), "");
    EXPECT_EQ(read(target), content);
    EXPECT_EQ(names(), std::vector<std::string>{"project.json"});
  }
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the expected mode is 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(AtomicWrite, FailuresAnswerTheirSentenceAndLeaveNoTemporaryFile) {
  fs::create_directory(folder / "existing-folder");
  // The entry inside lets the last check show that the failed write left the folder and its
  // content in place.
  fs::create_directory(folder / "existing-folder" / "inside");
  struct Case {
    const char* what;
    std::string target;
    const char* expected;
  } cases[] = {
      {"onto a folder", folder / "existing-folder", kDataNotCommitted},
      {"missing folder", folder / "missing" / "file.json", kTemporaryNotCreated},
      {"the root", "/", kDestinationInvalid},
      {"the empty path", "", kDestinationInvalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.target, "bytes"), c.expected) << c.what;
    // The list also proves that the missing parent folder was not created on the way.
    EXPECT_EQ(names(), std::vector<std::string>{"existing-folder"}) << c.what;
  }
  EXPECT_TRUE(fs::is_directory(folder / "existing-folder" / "inside"));
}

TEST_F(AtomicWrite, AFailedWriteRemovesItsTemporaryFileAndKeepsTheTarget) {
  const std::string target = folder / "state.json";
  ASSERT_EQ(error_of(target, "old"), "");
  // A file-size limit makes the write of the temporary file fail part-way.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error that the code can report.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Lowering just the soft limit allows it to be raised again afterwards. Of the 4096 bytes at
  // most 8 fit.
  small.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string error = error_of(target, std::string(4096, 'x'));
  // The limit and the signal handling hold for the whole process, so both are restored before the
  // checks run.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(error, kDataNotWritten);
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

std::string portable(const std::string& text) {
  try {
    return portable_json_document(text);
  } catch (const CommandError& e) {
    return std::string("error: ") + e.what();
  }
}

// nested(2) gives "[[]]": the innermost empty array counts as a level.
std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// The number case sits on the edge of 64 bits: 18446744073709551615 stays an integer, while one
// more no longer fits and comes back as the rounded 1.8446744073709552e+19.
TEST(PortableJsonDocument, RemovesPathsSortsKeysAndRefusesWhatIsNotOneDocument) {
  const std::string invalid = std::string("error: ") + kPortableJsonInvalid;
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  } cases[] = {
      {"keys sorted", R"({"b":1,"a":{"d":[],"c":{}}})",
       "{\n  \"a\": {\n    \"c\": {},\n    \"d\": []\n  },\n  \"b\": 1\n}"},
      {"only path keys", R"({"originalSourcePath":"/a","original_source_path":"/b","sourcePath":"/c","source_path":"/d"})",
       "{}"},
      {"path keys at every depth",
       R"({"projects":[{"sourcePath":"/x","name":"A","meta":{"source_path":"/y","k":1}}],"sourcePathLabel":"kept"})",
       "{\n  \"projects\": [\n    {\n      \"meta\": {\n        \"k\": 1\n      },\n      \"name\": \"A\"\n"
       "    }\n  ],\n  \"sourcePathLabel\": \"kept\"\n}"},
      {"top-level array", " [1, \"x\", null, true] ", "[\n  1,\n  \"x\",\n  null,\n  true\n]"},
      {"scalar", "42", "42"},
      {"empty containers", "[{}, []]", "[\n  {},\n  []\n]"},
      {"the later of two members stays", R"({"a":1,"a":2})", "{\n  \"a\": 2\n}"},
      {"numbers", "[18446744073709551615, -9223372036854775808, 18446744073709551616, 1.5]",
       "[\n  18446744073709551615,\n  -9223372036854775808,\n  1.8446744073709552e+19,\n  1.5\n]"},
      {"escapes and UTF-8", R"(["a\"b\\c\u00e9\n"])", "[\n  \"a\\\"b\\\\cé\\n\"\n]"},
      {"128 levels", nested(128), ""},
      {"129 levels", nested(129), invalid},
      {"two documents in a row", R"({"a":1}{"b":2})", invalid},
      {"trailing text", R"({"a":1} x)", invalid},
      {"empty", "", invalid},
      {"not JSON", "{a:1}", invalid},
  };
  for (const auto& c : cases) {
    std::string got = portable(c.input);
    // An empty expectation asks just for a result that does not start with "error"; it spares the
    // table the long indented text of 128 levels. rfind with position 0 looks at the start alone.
    if (c.expected.empty())
      EXPECT_EQ(got.rfind("error", 0), std::string::npos) << c.what;
    else
      EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(Clocks, AgreeWithinOneSecond) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::uint64_t before = unix_now();
    std::string text = chrono_now();
    std::uint64_t after = unix_now();
    // If the second changed between the two readings, the text may hold either value, so the
    // attempt is repeated, up to three in all.
    if (before != after) continue;
    EXPECT_EQ(text, "Unix " + std::to_string(before));
    EXPECT_GT(before, 1700000000u);
    return;
  }
  FAIL() << "the clock kept crossing a second boundary";
}

}  // namespace
}  // namespace tl::shell
