// The My pairs file through the command table, on a fake shell.
#include "pairs/my_pairs.h"

#include <functional>

#include "pairs_app.h"
#include "shell/keychain.h"

namespace tl::pairs {
namespace {

using nlohmann::json;
using testing::PairsApp;
namespace fs = std::filesystem;

// A JSON array text of exactly `size` bytes: ["xxx…"].
std::string array_of_size(std::size_t size) { return "[\"" + std::string(size - 4, 'x') + "\"]"; }

// Builds the path where the commands are expected to keep the file. The key comes from the account
// signed in at the moment of the call, so a test must sign in first.
fs::path my_pairs_file(PairsApp& t) {
  std::string key = shell::account_storage_key(t.app.state<shell::AppState>());
  return fs::path(t.app.paths.data_dir) / "Users" / key / "Settings" / "my-pairs.json";
}

struct Case {
  const char* name;
  std::function<void(PairsApp&)> prepare;
  const char* command;
  json args;
  const char* sentence;  // nullptr: succeeds
  std::function<void(PairsApp&, const platform::BridgeAnswer&)> check;
};

TEST(MyPairsCommands, Table) {
  auto signed_in = [](PairsApp& t) { t.sign_in("Ada@Example.test"); };
  auto with_file = [](const std::string& text) {
    // The text is captured by value because the row runs in the loop further down, long after
    // with_file has returned and its argument may be gone.
    return [text](PairsApp& t) {
      t.sign_in("ada@example.test");
      PairsApp::write(my_pairs_file(t), text);
    };
  };
  // Comparing the whole vector demands exactly one event in each window. Both labels must exist,
  // so a row that uses this has to add the adjust-pair window itself.
  auto events_once = [](PairsApp& t, const platform::BridgeAnswer&) {
    for (const char* label : {"main", "adjust-pair"})
      EXPECT_EQ(t.shell.fake(label)->scripts,
                std::vector<std::string>{"window.dispatchEvent(new CustomEvent('tl-my-pairs-updated'))"})
          << label;
  };
  const std::string limit = array_of_size(kMyPairsLimit);
  // The deeply nested texts have as many closing as opening brackets, so they are well formed and
  // only their depth can be refused. Likewise, limit + " " is still a valid array, which leaves
  // its size as the one reason to turn it down.
  const std::vector<Case> cases = {
      {"signed out: load", nullptr, "load_my_pairs", json::object(), "Sign in before accessing local projects.", nullptr},
      {"signed out: save", nullptr, "save_my_pairs", {{"pairsJson", "[]"}}, "Sign in before accessing local projects.",
       nullptr},
      {"poisoned account: load", [](PairsApp& t) { t.app.state<shell::AppState>().lock()->poison(); }, "load_my_pairs",
       json::object(), "The account state is unavailable.", nullptr},
      {"no file", signed_in, "load_my_pairs", json::object(), nullptr,
       [](PairsApp&, const platform::BridgeAnswer& a) { EXPECT_TRUE(a.value.is_null()); }},
      {"file holds an object", with_file("{}"), "load_my_pairs", json::object(), kMyPairsInvalid, nullptr},
      {"file is no JSON", with_file("[{"), "load_my_pairs", json::object(), kMyPairsInvalid, nullptr},
      {"file holds an array", with_file(R"([{"left":"A","right":"V"},3])"), "load_my_pairs", json::object(), nullptr,
       [](PairsApp&, const platform::BridgeAnswer& a) { EXPECT_EQ(a.value.dump(), R"([{"left":"A","right":"V"},3])"); }},
      {"file is a folder", [](PairsApp& t) { t.sign_in("a@b.test"); fs::create_directories(my_pairs_file(t)); },
       "load_my_pairs", json::object(), kMyPairsNotRead, nullptr},
      {"save an object", signed_in, "save_my_pairs", {{"pairsJson", "{}"}}, kMyPairsInvalid, nullptr},
      {"save an array nested 100,000 levels", signed_in, "save_my_pairs",
       {{"pairsJson", std::string(100000, '[') + std::string(100000, ']')}}, kMyPairsInvalid,
       [](PairsApp& t, const platform::BridgeAnswer&) { EXPECT_FALSE(fs::exists(my_pairs_file(t))); }},
      {"file nested 100,000 levels", with_file(std::string(100000, '[') + std::string(100000, ']')), "load_my_pairs",
       json::object(), kMyPairsInvalid, nullptr},
      {"save exactly the limit", signed_in, "save_my_pairs", {{"pairsJson", limit}}, nullptr,
       [](PairsApp& t, const platform::BridgeAnswer&) {
         // Two brackets and two quotes take four bytes, which leaves kMyPairsLimit - 4 letters.
         // The string is measured instead of the file, because pretty printing adds two line
         // breaks and two spaces.
         EXPECT_EQ(json::parse(PairsApp::read(my_pairs_file(t)))[0].get<std::string>().size(), kMyPairsLimit - 4);
       }},
      {"save one byte over the limit", signed_in, "save_my_pairs", {{"pairsJson", limit + " "}}, kMyPairsTooLarge,
       [](PairsApp& t, const platform::BridgeAnswer&) { EXPECT_FALSE(fs::exists(my_pairs_file(t))); }},
      {"a file in place of Settings",
       [](PairsApp& t) {
         t.sign_in("ada@example.test");
         // The parent path is the Settings folder, so a file put there keeps the save from
         // creating it.
         PairsApp::write(my_pairs_file(t).parent_path(), "not a folder");
       },
       "save_my_pairs", {{"pairsJson", "[]"}}, kUserSettingsNotCreated, nullptr},
      {"save writes pretty and tells every window",
       [](PairsApp& t) {
         t.sign_in("ada@example.test");
         // With a second window open, the check can tell an event sent to every window from one
         // sent to main alone.
         t.shell.add("adjust-pair", "tessolume://app/adjust-pair.html");
       },
       "save_my_pairs", {{"pairsJson", R"([{"right":"V","left":"A"}])"}}, nullptr,
       [events_once](PairsApp& t, const platform::BridgeAnswer& a) {
         // The keys stay in the order they were sent, right before left; an object type that sorts
         // its keys would swap them.
         EXPECT_EQ(PairsApp::read(my_pairs_file(t)), "[\n  {\n    \"right\": \"V\",\n    \"left\": \"A\"\n  }\n]");
         events_once(t, a);
       }},
  };
  for (const auto& c : cases) {
    PairsApp t;
    if (c.prepare) c.prepare(t);
    auto answer = t.call(c.command, c.args);
    if (c.sentence) {
      EXPECT_FALSE(answer.ok) << c.name;
      EXPECT_EQ(answer.error, c.sentence) << c.name;
    } else {
      EXPECT_TRUE(answer.ok) << c.name << ": " << answer.error;
    }
    // Runs after refusals too, for example to make sure that an oversized save has left no file.
    if (c.check) c.check(t, answer);
  }
}

TEST(MyPairsCommands, TheFileBelongsToTheSignedInAccount) {
  PairsApp t;
  // The outer spaces and capitals are deliberate: this spelling must lead to the same storage key
  // as the plain lower-case one used for the last sign-in.
  t.sign_in(" Ada@Example.TEST ");
  ASSERT_TRUE(t.call("save_my_pairs", {{"pairsJson", R"([{"left":"T","right":"o"}])"}}).ok);
  // Another account sees no file; the same account (e-mail normalized) sees its entries.
  t.sign_in("bob@example.test");
  // Null is the answer for an account without a file, so the second account is not shown the first
  // one's pairs.
  EXPECT_TRUE(t.call("load_my_pairs").value.is_null());
  t.sign_in("ada@example.test");
  EXPECT_EQ(t.call("load_my_pairs").value.dump(), R"([{"left":"T","right":"o"}])");
}

}  // namespace
}  // namespace tl::pairs
