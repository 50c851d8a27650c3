/*
 * Runs the commands that save and load a JSON document through a file dialog and that read text
 * from the clipboard, and checks how suggested file names are cleaned. The fixture gives the app
 * scripted dialogs and a scripted clipboard, so a test first queues what the user would pick, then
 * calls the command by name, then looks at the answer, the recorded dialogs and the real bytes on
 * disk. Files live in a temporary folder made for each test and removed after it.
 */
#include "export/json_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "export/register.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "shell/commands.h"
#include "shell/suggested_name.h"

namespace tl::exporting {
namespace {

namespace fs = std::filesystem;
using Kind = platform::ScriptedFileDialogs::Kind;

class JsonFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/tl-json-files-XXXXXX";
    folder_ = mkdtemp(pattern);
    app_.provide<platform::FileDialogs>(dialogs_);
    app_.provide<platform::Clipboard>(clipboard_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  platform::BridgeAnswer call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    // Being static, the table is filled once per process, while app_ is new for each test. A name
    // passed here must be registered, because the result of find is dereferenced at once.
    static shell::CommandTable table = [] {
      shell::CommandTable t;
      register_commands(t);
      return t;
    }();
    return shell::run_command(*table.find(name), app_, nullptr, args);
  }
  platform::BridgeAnswer save(const std::string& name, const std::string& contents) {
    return call("save_json_file", {{"suggestedName", name}, {"contents", contents}});
  }

  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path path = folder_ / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a command can open it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  shell::App app_;
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs_ = std::make_shared<platform::ScriptedFileDialogs>();
  std::shared_ptr<platform::ScriptedClipboard> clipboard_ = std::make_shared<platform::ScriptedClipboard>();
  fs::path folder_;
};

TEST(SuggestedNameTest, EveryOtherCharacterBecomesOneHyphen) {
  // Code points are counted, not bytes: Ü takes two bytes and the emoji four, yet each becomes a
  // single hyphen. ASCII letters, digits, dots, underscores and hyphens pass through.
  const std::pair<std::string, std::string> cases[] = {
      {"Sans Bold.json", "Sans-Bold.json"},
      {"a/b\\c:d", "a-b-c-d"},
      {"Ünïcode_ok-1.2", "-n-code_ok-1.2"},
      {"\xF0\x9F\x98\x80x", "-x"},       // one code point of four bytes
      {"a\xFF" "b", "a-b"},              // an ill-formed byte counts once
      {"", ""},
  };
  for (const auto& [name, cleaned] : cases) EXPECT_EQ(shell::sanitize_suggested_name(name), cleaned) << name;
}

TEST_F(JsonFileTest, TheSaveDialogProposesTheCleanedJsonName) {
  // A name without the extension gets one, trailing dots go first (list... gives list.json), and
  // .JSON already counts as the extension and keeps its capitals.
  const std::pair<std::string, std::string> cases[] = {
      {"Sans Bold-kerning-groups.json", "Sans-Bold-kerning-groups.json"},
      {"groups", "groups.json"},
      {"list...", "list.json"},
      {"\xC3\x9C.JSON", "-.JSON"},
  };
  for (const auto& [suggested, proposed] : cases) {
    // No path stands for a dismissed dialog, which is a success with the value false rather than
    // an error.
    dialogs_->answer(std::nullopt);
    auto answer = save(suggested, "{}");
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, false);
    auto shown = dialogs_->shown().back();
    EXPECT_EQ(shown.kind, Kind::save);
    EXPECT_EQ(shown.request.title, "Save JSON");
    EXPECT_EQ(shown.request.proposed_name, proposed) << suggested;
    EXPECT_EQ(shown.request.filter.label, "JSON document");
    EXPECT_EQ(shown.request.filter.extensions, std::vector<std::string>{"json"});
  }
}

TEST_F(JsonFileTest, SaveLimitsAreCheckedBeforeAnyDialog) {
  // Two quotes and limit - 2 letters make a valid JSON string of exactly the largest accepted
  // size.
  const std::string exact = "\"" + std::string(kJsonDocumentLimit - 2, 'a') + "\"";
  ASSERT_EQ(exact.size(), 10485760u);
  const fs::path target = folder_ / "big.json";
  dialogs_->answer(target);
  auto accepted = save("big", exact);
  ASSERT_TRUE(accepted.ok) << accepted.error;
  EXPECT_EQ(accepted.value, true);
  EXPECT_EQ(read(target), exact);

  // The first text is one byte over the limit but still valid JSON, so only its size can be
  // refused. The third holds two complete values, the last none at all.
  const std::pair<std::string, std::string> refused[] = {
      {exact + " ", "The JSON document is too large."},
      {"{\"a\": ", "The JSON document is invalid."},
      {"{} {}", "The JSON document is invalid."},
      {"", "The JSON document is invalid."},
  };
  for (const auto& [contents, sentence] : refused) {
    auto answer = save("x", contents);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, sentence) << contents.size();
  }
  // The single dialog belongs to the accepted save; a refused text that got as far as a dialog
  // would raise this count.
  EXPECT_EQ(dialogs_->shown().size(), 1u);
}

TEST_F(JsonFileTest, SaveReplacesTheFileAndLeavesAHardLinkWithTheOldText) {
  const fs::path target = write("groups.json", "{\"old\": true}\n");
  const fs::path link = folder_ / "link.json";
  // Both names now share one inode. Writing into the file in place would change the text under
  // both; putting a new file under the old name leaves the link with the old text.
  fs::create_hard_link(target, link);
  dialogs_->answer(target);
  auto answer = save("groups.json", "{\"new\": 1}\n");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(read(target), "{\"new\": 1}\n");
  EXPECT_EQ(read(link), "{\"old\": true}\n");
  // Listing the whole folder also shows that the save leaves no extra file behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"groups.json", "link.json"}));
}

TEST_F(JsonFileTest, AFailedSaveAnswersItsSentenceAndKeepsTheFile) {
  dialogs_->answer(folder_ / "missing" / "x.json");
  auto missing = save("x", "[]");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "The JSON document could not be saved at that location.");

  const fs::path kept = write("kept.json", "[1]");
  // Without write permission on the folder, no entry can be created or renamed in it, although
  // kept.json itself stays writable.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  dialogs_->answer(kept);
  auto locked = save("kept", "[2]");
  // Restored before the checks so that TearDown can empty the folder.
  fs::permissions(folder_, fs::perms::owner_all);
  // Permission bits do not hold root back, so the save may succeed there; the last check then
  // expects [2] instead of [1].
  if (::geteuid() != 0) {
    EXPECT_FALSE(locked.ok);
    EXPECT_EQ(locked.error, "The JSON document could not be saved at that location.");
  }
  EXPECT_EQ(read(kept), locked.ok ? "[2]" : "[1]");
}

TEST_F(JsonFileTest, LoadAnswersTheTextOrItsSentence) {
  const std::string latin1 = "{\"name\": \"Caf\xE9\"}";
  const std::string big = "\"" + std::string(kJsonDocumentLimit - 1, 'a') + "\"";
  ASSERT_EQ(big.size(), 10485761u);
  const std::string good = "{\n  \"b\": [1, 2.50],\n  \"a\": \"\xC3\xBC\"\n}\n";
  // Building this array also writes the files. The last case picks the folder itself, which exists
  // but cannot be read as a file, and expects the same sentence as an absent path.
  const std::pair<fs::path, std::string> cases[] = {
      {write("big.json", big), "The JSON document is too large."},
      {write("latin1.json", latin1), "The JSON document is not valid UTF-8."},
      {write("invalid.json", "{\"a\": 1,}"), "The JSON document is invalid."},
      {folder_ / "absent.json", "The JSON document could not be read."},
      {folder_, "The JSON document could not be read."},
  };
  for (const auto& [path, sentence] : cases) {
    dialogs_->answer(path);
    auto answer = call("load_json_file");
    EXPECT_FALSE(answer.ok) << path;
    EXPECT_EQ(answer.error, sentence) << path;
  }
  dialogs_->answer(write("good.json", good));
  auto loaded = call("load_json_file");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.value, good);  // unchanged: order, spacing, number forms

  dialogs_->answer(std::nullopt);
  auto dismissed = call("load_json_file");
  ASSERT_TRUE(dismissed.ok);
  // A dismissed load answers null, where a dismissed save answers false.
  EXPECT_TRUE(dismissed.value.is_null());

  auto shown = dialogs_->shown().back();
  EXPECT_EQ(shown.kind, Kind::open);
  EXPECT_EQ(shown.request.title, "Load JSON");
  EXPECT_FALSE(shown.request.proposed_name);
  EXPECT_EQ(shown.request.filter.label, "JSON document");
  EXPECT_EQ(shown.request.filter.extensions, std::vector<std::string>{"json"});
}

TEST_F(JsonFileTest, TheClipboardsThreeAnswers) {
  struct Case {
    bool available;
    bool has_text;
    std::string bytes;
    bool ok;
    std::string answer;
  };
  // An available clipboard without text answers the same empty string as one with empty text. The
  // third case holds a backslash followed by the letter n as well as a real CR LF, and both must
  // come back unchanged.
  const Case cases[] = {
      {true, false, "", true, ""},
      {true, true, "", true, ""},
      {true, true, "Tessolume kerning pairs\\n[] \xE2\x80\x94 \r\n", true,
       "Tessolume kerning pairs\\n[] \xE2\x80\x94 \r\n"},
      {true, true, "caf\xE9", false, "The clipboard does not contain valid text."},
      {false, false, "", false, "Could not read the clipboard."},
  };
  for (const auto& c : cases) {
    platform::ClipboardContent content;
    content.available = c.available;
    if (c.has_text) content.bytes = c.bytes;
    clipboard_->set(content);
    auto answer = call("read_text_clipboard");
    EXPECT_EQ(answer.ok, c.ok) << c.answer;
    EXPECT_EQ(answer.ok ? answer.value.get<std::string>() : answer.error, c.answer);
  }
  EXPECT_EQ(clipboard_->reads(), 5);
}

}  // namespace
}  // namespace tl::exporting
