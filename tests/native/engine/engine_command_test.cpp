// The engine command, one-shot runs, the health probe and the folders the
// engine works in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "engine/command.h"
#include "engine/engine_sandbox.h"
#include "engine/health.h"
#include "engine/temp_folder.h"
#include "shell/account_status.h"

namespace tl::engine {
namespace {

using testing::EngineSandbox;
using testing::Json;
namespace fs = std::filesystem;

const std::string kFixed = "The fixed sentence of the caller.";

// All three must give the same error, so a folder or a dangling link is reported like an absent
// file instead of failing later when the engine is started.
TEST(LocalEngineCommandTest, AnythingButARegularFileIsTheMissingEngine) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& engine);
  } cases[] = {
      {"nothing there", [](const fs::path&) {}},
      {"a folder in its place", [](const fs::path& e) { fs::create_directories(e); }},
      {"a broken link", [](const fs::path& e) {
         // create_symlink makes no folders, so the parent comes first. "gone" is never created:
         // the link exists, but following it leads nowhere.
         fs::create_directories(e.parent_path());
         fs::create_symlink(e.parent_path() / "gone", e);
       }},
  };
  for (const auto& c : cases) {
    EngineSandbox box;
    c.prepare(box.engine_path());
    auto command = local_engine_command(box.app);
    ASSERT_FALSE(command) << c.name;
    EXPECT_EQ(command.error(), "The local font engine is missing: " + box.engine_path().string()) << c.name;
  }
}

TEST(LocalEngineCommandTest, NamesTheEngineByTheTargetTripleWithoutArguments) {
  EngineSandbox box;
  box.install_fake(Json::object());
  auto command = local_engine_command(box.app);
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ(command->program, box.engine_path().string());
  EXPECT_TRUE(command->arguments.empty());
  // Spelled out here because engine_path() is built from kEngineFileName; a changed constant fails
  // this line.
  EXPECT_EQ(box.engine_path().filename(), "tessolume-engine-x86_64-unknown-linux-gnu");
}

// Two failures are kept apart: run_engine_once gives an error if the engine could not be started,
// while one that exited with 1 or was killed still gives a run, whose success() is false.
TEST(OneShotRunTest, ExitStatusSignalAndStandardErrorRules) {
  struct Case {
    const char* name;
    Json behaviour;
    bool success;
    std::string failure_text;  // what the user reads on failure
  } cases[] = {
      {"exit 1 with standard error", {{"stderr", "  The font is broken.\n\n"}, {"exit", 1}}, false,
       "The font is broken."},
      {"exit 1 without standard error", {{"exit", 1}}, false, kFixed},
      {"standard error of spaces and line ends only", {{"stderr", " \n\t \r\n"}, {"exit", 2}}, false, kFixed},
      {"non-ASCII white space around the text", {{"stderr", "\u00a0\u3000Broken.\u2028"}, {"exit", 1}},
       false, "Broken."},
      {"killed by a signal with valid JSON on standard output",
       {{"stdout", "{\"ok\":true}"}, {"signal", "KILL"}}, false, kFixed},
      {"standard error only and exit 0", {{"stderr", "just a warning\n"}, {"exit", 0}}, true, ""},
  };
  for (const auto& c : cases) {
    EngineSandbox box;
    box.install_fake({{"probe", c.behaviour}});
    auto run = run_engine_once(box.app, {"probe", "an argument with spaces"});
    ASSERT_TRUE(run) << c.name << ": " << run.error();
    EXPECT_EQ(run->success(), c.success) << c.name;
    if (!c.success) {
      // Trimming covers Unicode white space: U+00A0, U+3000 and U+2028 around "Broken." go. If
      // nothing is left, the caller's sentence is used. Standard output is not looked at, so valid
      // JSON there does not help a killed engine.
      EXPECT_EQ(engine_failure_text(*run, kFixed), c.failure_text) << c.name;
    }
    // Each argument arrives as one argument, unquoted.
    EXPECT_EQ(box.calls().at(0)["argv"], Json::array({"probe", "an argument with spaces"})) << c.name;
  }
  EngineSandbox box;
  box.install_fake({{"probe", {{"signal", "KILL"}, {"stdout", "{}"}}}});
  auto killed = run_engine_once(box.app, {"probe"});
  ASSERT_TRUE(killed);
  // A killed process has a signal and no exit code, so readers of exit.code must check it first.
  // value_or(0) makes a missing signal fail the comparison, as no signal is number 0.
  EXPECT_FALSE(killed->exit.code.has_value());
  EXPECT_EQ(killed->exit.signal.value_or(0), SIGKILL);
  EXPECT_EQ(killed->standard_output, "{}");
}

TEST(OneShotRunTest, AnEngineWithoutExecutePermissionFailsWithTheRunnersText) {
  EngineSandbox box;
  box.install_fake({{"health", {{"stdout", "{}"}}}});
  // Without any execute bit even root is refused. The file is still regular, so the lookup accepts
  // it and the error comes from the start, which leaves no run to inspect.
  fs::permissions(box.engine_path(), fs::perms(0644));
  auto run = run_engine_once(box.app, {"health"});
  ASSERT_FALSE(run);
  EXPECT_NE(run.error().find("Permission denied"), std::string::npos) << run.error();
}

TEST(OneShotRunTest, StandardInputIsWrittenAndBothOutputsAreReadTogether) {
  // Output far larger than a pipe's buffer on both streams, with input that
  // large too, stalls a runner that does these one after the other.
  const std::string big(300000, 'o');
  const std::string big_err(300000, 'e');
  const std::string input(200000, 'i');
  struct Case {
    const char* name;
    bool reads_input;
  } cases[] = {{"reads its input", true}, {"never reads its input", false}};
  for (const auto& c : cases) {
    EngineSandbox box;
    box.install_fake({{"probe", {{"stdout", "$stdin_length " + big}, {"stderr", big_err},
                                 {"read_stdin", c.reads_input}}}});
    auto command = local_engine_command(box.app);
    ASSERT_TRUE(command);
    command->arguments = {"probe"};
    // The fake replaces $stdin_length by the number of bytes it read, so "200000 " proves the
    // input arrived whole. In the second case the engine may exit with input still unwritten; that
    // must neither fail the run nor cut off its outputs.
    auto run = process_runner(box.app)->run(*command, input);
    ASSERT_TRUE(run) << c.name << ": " << run.error();
    EXPECT_TRUE(run->success()) << c.name;
    EXPECT_EQ(run->standard_output, (c.reads_input ? "200000 " : "$stdin_length ") + big) << c.name;
    EXPECT_EQ(run->standard_error, big_err) << c.name;
  }
}

// One JSON object with only white space around it, a boolean ok and the strings engine and python;
// extra members are allowed. A repeated member is refused, although the default parse of
// nlohmann's library accepts it, so a plain parse would not pass this table.
TEST(EngineHealthTest, ReadsOnlyAWellFormedRecord) {
  struct Case {
    const char* output;
    bool readable;
  } cases[] = {
      {R"({"ok":true,"engine":"tessolume-engine 1.2","python":"3.11.2"})", true},
      {"\n  {\"ok\":false,\"engine\":\"e\",\"python\":\"p\",\"extra\":[1,{\"x\":null}]}\n\n", true},
      {R"({"ok":true,"engine":"e","python":"p"}
second line)", false},
      {R"({"ok":true,"engine":"e","python":"p"}{"ok":true})", false},
      {R"({"ok":true,"engine":"e","engine":"f","python":"p"})", false},
      {R"({"ok":true,"python":"p"})", false},
      {R"({"ok":"true","engine":"e","python":"p"})", false},
      {R"({"ok":true,"engine":1,"python":"p"})", false},
      {R"({"ok":true,"engine":"e","python":null})", false},
      {R"([{"ok":true,"engine":"e","python":"p"}])", false},
      {"", false},
      {"not json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_engine_health(c.output).has_value(), c.readable) << c.output;
  auto health = read_engine_health(R"({"python":"3.11.2","engine":"tessolume-engine 1.2","ok":false})");
  ASSERT_TRUE(health);
  EXPECT_FALSE(health->ok);
  EXPECT_EQ(engine_label(*health), "tessolume-engine 1.2 \u00b7 Python 3.11.2");
}

// The label needs a successful run and a readable record; availability needs ok true as well. So
// ok false with exit 0 gives "e 1 · Python 3" but unavailable, while a good record with exit 1
// gives "Unavailable".
TEST(DetectLocalEngineTest, WritesTheVerdictIntoTheAccountStatus) {
  const std::string record = R"({"ok":true,"engine":"fake-engine 9","python":"3.11.2"})";
  struct Case {
    const char* name;
    Json scenario;  // null: no engine installed
    bool available;
    std::string label;
  } cases[] = {
      {"a healthy engine", {{"health", {{"stdout", record}}}}, true, "fake-engine 9 \u00b7 Python 3.11.2"},
      {"ok false with exit 0", {{"health", {{"stdout", R"({"ok":false,"engine":"e 1","python":"3"})"}}}},
       false, "e 1 \u00b7 Python 3"},
      {"a valid record with exit 1", {{"health", {{"stdout", record}, {"exit", 1}}}}, false, "Unavailable"},
      {"killed by a signal", {{"health", {{"stdout", record}, {"signal", "TERM"}}}}, false, "Unavailable"},
      {"text after the record", {{"health", {{"stdout", record + "\nready\n"}}}}, false, "Unavailable"},
      {"a duplicated member",
       {{"health", {{"stdout", R"({"ok":true,"ok":true,"engine":"e","python":"p"})"}}}}, false,
       "Unavailable"},
      {"no engine", nullptr, false, "Unavailable"},
  };
  for (const auto& c : cases) {
    EngineSandbox box;
    if (!c.scenario.is_null()) box.install_fake(c.scenario);
    {
      // The old values expose a detection that writes nothing or that replaces the whole status.
      // The inner braces release the lock before detect_local_engine needs it to store its
      // verdict.
      auto status = box.app.state<shell::AppState>().lock();
      (*status)->local_engine_version = "before";
      (*status)->name = "Someone";
    }
    detect_local_engine(box.app);
    auto status = box.app.state<shell::AppState>().lock();
    EXPECT_EQ((*status)->local_engine_available, c.available) << c.name;
    EXPECT_EQ((*status)->local_engine_version, c.label) << c.name;
    EXPECT_EQ((*status)->name, "Someone") << c.name;
  }
}

TEST(DetectLocalEngineTest, APoisonedAccountStatusIsLeftAlone) {
  EngineSandbox box;
  box.install_fake({{"health", {{"stdout", R"({"ok":true,"engine":"e","python":"p"})"}}}});
  box.app.state<shell::AppState>().lock()->poison();
  // The guard used for poisoning was a temporary, so the state is unlocked by now. The engine is
  // still asked once; only the storing of the verdict is dropped, without an exception and without
  // clearing the poison.
  detect_local_engine(box.app);
  EXPECT_TRUE(box.app.state<shell::AppState>().poisoned());
  EXPECT_EQ(box.starts("health"), 1);
}

TEST(DetectLocalEngineTest, TheRealEngineIsAvailable) {
  if (!testing::real_engine_ready()) GTEST_SKIP() << "the engine is not built";
  EngineSandbox box;
  box.use_real_engine();
  detect_local_engine(box.app);
  auto status = box.app.state<shell::AppState>().lock();
  EXPECT_TRUE((*status)->local_engine_available);
  // Only the fixed middle is compared, as the engine's version and Python's minor version depend
  // on the build.
  EXPECT_NE((*status)->local_engine_version.find(" \u00b7 Python 3."), std::string::npos)
      << (*status)->local_engine_version;
}

// ASCII letters, digits, dot, hyphen and underscore stay. Runs are not merged, so two characters
// give "__". Slashes and backslashes go too, which keeps the name one path component. An empty
// name stays empty; the caller must supply another if it needs a file.
TEST(SanitizeFileNameTest, EveryOtherScalarBecomesOneUnderscore) {
  struct Case {
    std::string name;
    std::string sanitized;
  } cases[] = {
      {"Font-Name_2.glyphs", "Font-Name_2.glyphs"},
      {"My Font.ufo.zip", "My_Font.ufo.zip"},
      {"a/b\\c:d.otf", "a_b_c_d.otf"},
      {"Caf\u00e9.ttf", "Caf_.ttf"},            // two bytes, one character
      {"\u6587\u5b57.otf", "__.otf"},            // three bytes each
      {"\U0001F600.ttf", "_.ttf"},               // four bytes
      {"bad\xff\xfe.otf", "bad__.otf"},          // invalid bytes count one each
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.name), c.sanitized) << c.name;
}

TEST(FontSizeLimitTest, ExactlyOneHundredTenMebibytesIsAccepted) {
  EXPECT_TRUE(font_size_allowed(115343360));
  EXPECT_FALSE(font_size_allowed(115343361));
  EXPECT_EQ(kFontSizeLimit, 110u * 1048576u);
}

TEST(PrivateTempDirTest, CreatedPrivateAndRefusedWhenNotOurs) {
  {
    EngineSandbox box;
    auto dir = private_temp_dir(box.app);
    ASSERT_TRUE(dir) << dir.error();
    struct stat st {};
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    // lstat describes the path itself and not a link's target. The mask 07777 drops the file type
    // but keeps the setuid, setgid and sticky bits, so 0700 also means that none of these is set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(dir->string(), box.app.paths.temp_dir);
  }
  {
    EngineSandbox box;  // a folder we own that others may read is made private
    fs::create_directories(box.temp_dir());
    ::chmod(box.temp_dir().c_str(), 0755);
    ASSERT_TRUE(private_temp_dir(box.app));
    struct stat st {};
    ::lstat(box.temp_dir().c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& dir);
  } refused[] = {
      {"owned by another user", [](const fs::path& d) {
         fs::create_directories(d);
         // ASSERT_EQ in a lambda leaves only the lambda; the test is marked as failed but goes on.
         ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
       }},
      {"a link to a folder", [](const fs::path& d) {
         fs::create_directories(d.parent_path() / "elsewhere");
         fs::create_symlink(d.parent_path() / "elsewhere", d);
       }},
      {"a file", [](const fs::path& d) { std::ofstream(d) << "x"; }},
  };
  // Placed after the first two parts so that they run for every user. It skips the whole table,
  // the link and the file included.
  if (::getuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  for (const auto& c : refused) {
    EngineSandbox box;
    c.prepare(box.temp_dir());
    EXPECT_FALSE(private_temp_dir(box.app)) << c.name;
  }
}

TEST(WorkFolderTest, OneFolderPerRequestRemovedAtTheEnd) {
  EngineSandbox box;
  fs::path first_path;
  {
    auto first = WorkFolder::create(box.app, "tessolume-preview-");
    auto second = WorkFolder::create(box.app, "tessolume-preview-");
    ASSERT_TRUE(first && second);
    first_path = (*first)->path();
    EXPECT_NE(first_path, (*second)->path());
    EXPECT_EQ(first_path.parent_path(), box.temp_dir());
    const std::string name = first_path.filename().string();
    // 36 characters are a UUID: 32 hexadecimal digits and four hyphens.
    ASSERT_EQ(name.size(), std::string("tessolume-preview-").size() + 36);
    EXPECT_EQ(name.rfind("tessolume-preview-", 0), 0u);
    // A file inside puts the removal at the end of the block to the test: a folder that is not
    // empty needs a recursive delete.
    std::ofstream(first_path / "font.bin") << "bytes";
    EXPECT_TRUE(fs::is_directory(first_path));
  }
  EXPECT_FALSE(fs::exists(first_path));
}

}  // namespace
}  // namespace tl::engine
