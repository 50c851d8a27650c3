// The adjusted-pairs store through the command table, on a fake shell.
#include "pairs/adjustments.h"

#include <functional>

#include "pairs_app.h"

namespace tl::pairs {
namespace {

using nlohmann::json;
using testing::PairsApp;
namespace fs = std::filesystem;

enum class Poison { none, adjustments, trace, project };

// Poisons one state through its own lock, and Poison::none leaves all three alone. A command that
// needs the poisoned state must then answer that state's sentence.
void poison(PairsApp& t, Poison which) {
  if (which == Poison::adjustments) t.app.state<PairAdjustmentState>().lock()->poison();
  if (which == Poison::trace) t.app.state<PairAdjustmentTraceState>().lock()->poison();
  if (which == Poison::project) t.app.state<PairAdjustmentProjectState>().lock()->poison();
}

// One refusal: the state to poison, an optional setup step, the call, and the exact error text
// expected from it.
struct SentenceCase {
  const char* name;
  const char* command;
  json args;
  Poison poisoned;
  std::function<void(PairsApp&)> prepare;  // runs before the call
  const char* sentence;
};

TEST(PairAdjustmentCommands, EachRefusalAnswersItsSentence) {
  const json list = {{"adjustments", "[]"}};
  // A plain file at the place of the settings folder makes it impossible to create that folder.
  auto settings_as_file = [](PairsApp& t) { PairsApp::write(fs::path(t.app.paths.data_dir) / "Settings", "x"); };
  auto no_main = [](PairsApp& t) { t.shell.forget("main"); };
  // The page's own error text is expected back word for word as the command's answer.
  auto failing_main = [](PairsApp& t) { t.main->eval_error = "ReferenceError: Can't find variable: x"; };
  // An object such as {} is valid JSON but still refused, because the list and the trace must be
  // arrays. View names are compared exactly, so Upper-Upper fails although upper-upper is a view.
  // The rows about the settings path keep three causes apart: contents that are not a list, a path
  // that cannot be read as a file, and a folder that cannot be created.
  const std::vector<SentenceCase> cases = {
      {"poisoned list: load", "load_pair_adjustments", json::object(), Poison::adjustments, nullptr, kStateUnavailable},
      {"poisoned list: get", "get_pair_adjustments", json::object(), Poison::adjustments, nullptr, kStateUnavailable},
      {"poisoned list: update", "update_pair_adjustments", list, Poison::adjustments, nullptr, kStateUnavailable},
      {"poisoned list: restore", "restore_pair_adjustments_defaults", json::object(), Poison::adjustments, nullptr,
       kStateUnavailable},
      {"poisoned list: open", "open_adjust_pair", {{"projectKey", "p"}}, Poison::adjustments, nullptr,
       kStateUnavailable},
      {"poisoned project: open", "open_adjust_pair", {{"projectKey", "p"}}, Poison::project, nullptr,
       kProjectStateUnavailable},
      {"poisoned trace: open for a new key", "open_adjust_pair", {{"projectKey", "p"}}, Poison::trace, nullptr,
       kTraceUnavailable},
      {"poisoned trace: get", "get_pair_adjustment_trace", json::object(), Poison::trace, nullptr, kTraceUnavailable},
      {"poisoned trace: update", "update_pair_adjustment_trace", {{"trace", "[]"}}, Poison::trace, nullptr,
       kTraceUnavailable},
      {"update with an object", "update_pair_adjustments", {{"adjustments", "{}"}}, Poison::none, nullptr,
       kAdjustmentsInvalid},
      {"update with no JSON", "update_pair_adjustments", {{"adjustments", "[{"}}, Poison::none, nullptr,
       kAdjustmentsInvalid},
      {"trace with an object", "update_pair_adjustment_trace", {{"trace", "{\"a\":1}"}}, Poison::none, nullptr,
       kTraceInvalid},
      {"view cased differently", "show_adjusted_pairs", {{"mode", "Upper-Upper"}}, Poison::none, nullptr, kViewInvalid},
      {"view unknown", "show_adjusted_pairs", {{"mode", "upper"}}, Poison::none, nullptr, kViewInvalid},
      {"view without main", "show_adjusted_pairs", {{"mode", "upper-lower"}}, Poison::none, no_main,
       "The main window is unavailable."},
      {"settings file holds an object", "load_pair_adjustments", json::object(), Poison::none,
       [](PairsApp& t) { PairsApp::write(t.settings_file(), "{}"); }, kSettingsFileInvalid},
      {"settings file is no JSON", "load_pair_adjustments", json::object(), Poison::none,
       [](PairsApp& t) { PairsApp::write(t.settings_file(), "[1,"); }, kSettingsFileInvalid},
      {"settings file is a folder", "load_pair_adjustments", json::object(), Poison::none,
       [](PairsApp& t) { fs::create_directories(t.settings_file()); }, kSettingsNotRead},
      {"settings folder is a file: load", "load_pair_adjustments", json::object(), Poison::none, settings_as_file,
       kSettingsFolderNotCreated},
      {"settings folder is a file: update", "update_pair_adjustments", list, Poison::none, settings_as_file,
       kSettingsFolderNotCreated},
      {"settings folder is a file: restore", "restore_pair_adjustments_defaults", json::object(), Poison::none,
       settings_as_file, kSettingsFolderNotCreated},
      {"hook fails in main: update", "update_pair_adjustments", list, Poison::none, failing_main,
       "ReferenceError: Can't find variable: x"},
      {"hook fails in main: show", "show_adjusted_pairs", {{"mode", "lower-lower"}}, Poison::none, failing_main,
       "ReferenceError: Can't find variable: x"},
  };
  for (const auto& c : cases) {
    // A new app for each row keeps a poisoned state or a blocked folder from affecting the next
    // one.
    PairsApp t;
    poison(t, c.poisoned);
    // Rows with nullptr hold an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (c.prepare) c.prepare(t);
    auto answer = t.call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.error, c.sentence) << c.name;
  }
}

// The same list ends up in two forms. The file holds it parsed and written again with two-space
// indents, while the cached text and the script sent to the editor keep the caller's exact
// spacing, here [ {"left":"A"} ].
TEST(PairAdjustmentCommands, UpdateWritesPrettyKeepsTheTextAndTellsTheEditor) {
  const std::string sent = R"([ {"left":"A"} ])";
  for (bool with_main : {true, false}) {
    PairsApp t;
    // An update succeeds without a main window, unlike show_adjusted_pairs, which refuses: the
    // list is still stored, there is just no editor to tell.
    if (!with_main) t.shell.forget("main");
    auto answer = t.call("update_pair_adjustments", {{"adjustments", sent}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(PairsApp::read(t.settings_file()), "[\n  {\n    \"left\": \"A\"\n  }\n]");
    EXPECT_EQ(t.call("get_pair_adjustments").value, sent);
    if (with_main) {
      EXPECT_EQ(t.main->scripts, std::vector<std::string>{"window.TL_SET_PAIR_ADJUSTMENTS?.(" + sent + ")"});
    }
  }
}

// The answer is an error, yet file and cache both hold the new list. A caller must therefore not
// read a failed update as proof that nothing was stored.
TEST(PairAdjustmentCommands, AFailedHookStillLeavesTheNewListInFileAndCache) {
  PairsApp t;
  t.main->eval_error = "SyntaxError";
  EXPECT_FALSE(t.call("update_pair_adjustments", {{"adjustments", R"([{"left":"B"}])"}}).ok);
  EXPECT_EQ(json::parse(PairsApp::read(t.settings_file())), json::parse(R"([{"left":"B"}])"));
  EXPECT_EQ(t.call("get_pair_adjustments").value, R"([{"left":"B"}])");
}

TEST(PairAdjustmentCommands, TheBuiltInListIsWrittenOnceAndLoadedCompact) {
  PairsApp t;
  // Before any load or update, the cached text is an empty list, not the built-in one.
  EXPECT_EQ(t.call("get_pair_adjustments").value, "[]");
  auto ensured = ensure_pair_adjustments_file(t.app);
  ASSERT_TRUE(ensured) << ensured.error();
  EXPECT_EQ(*ensured, t.settings_file().string());
  const std::string written = PairsApp::read(t.settings_file());
  json list = json::parse(written);
  ASSERT_EQ(list.size(), 109u);
  // ordered_json keeps the keys in the file's order. Plain json sorts them, so the comparison
  // could fail over key order instead of layout.
  EXPECT_EQ(written, nlohmann::ordered_json::parse(written).dump(2)) << "pretty, two spaces";

  // An existing file is never replaced, even one that is invalid.
  PairsApp::write(t.settings_file(), R"([{"left":"Q","right":"u"}])");
  // Had this call written the built-in list again, the load below would return 109 entries instead
  // of the single one.
  ASSERT_TRUE(ensure_pair_adjustments_file(t.app));
  auto loaded = t.call("load_pair_adjustments");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.value.dump(), R"([{"left":"Q","right":"u"}])");
  EXPECT_EQ(t.call("get_pair_adjustments").value, R"([{"left":"Q","right":"u"}])");

  // A deleted file comes back as the built-in list on the next load.
  fs::remove(t.settings_file());
  loaded = t.call("load_pair_adjustments");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.value.size(), 109u);
  // A load also refreshes the cached text, in compact form.
  EXPECT_EQ(t.call("get_pair_adjustments").value, loaded.value.dump());
}

TEST(PairAdjustmentCommands, RestoreWritesTheBuiltInListAndPushesItCompact) {
  PairsApp t;
  // Storing an empty list first means that the 109 entries found later can only come from the
  // restore.
  ASSERT_TRUE(t.call("update_pair_adjustments", {{"adjustments", "[]"}}).ok);
  // Drops the script sent by the update, so the last comparison sees only what the restore sends.
  t.main->scripts.clear();
  auto answer = t.call("restore_pair_adjustments_defaults");
  ASSERT_TRUE(answer.ok) << answer.error;
  ASSERT_EQ(answer.value.size(), 109u);
  // One list, two layouts: dump() for the cache and the script, dump(2) for the file.
  const std::string compact = answer.value.dump();
  EXPECT_EQ(t.call("get_pair_adjustments").value, compact);
  EXPECT_EQ(PairsApp::read(t.settings_file()), answer.value.dump(2));
  EXPECT_EQ(t.main->scripts, std::vector<std::string>{"window.TL_SET_PAIR_ADJUSTMENTS?.(" + compact + ")"});
}

TEST(PairAdjustmentCommands, TheWindowIsBuiltOnceThenShownWithListAndTrace) {
  PairsApp t;
  ASSERT_TRUE(t.call("update_pair_adjustments", {{"adjustments", R"([ {"left":"A"} ])"}}).ok);
  ASSERT_TRUE(t.call("open_adjust_pair", {{"projectKey", "p1"}}).ok);
  ASSERT_EQ(t.shell.created.size(), 1u);
  const auto& spec = t.shell.created[0];
  EXPECT_EQ(spec.label, "adjust-pair");
  EXPECT_EQ(spec.url, "tessolume://app/adjust-pair.html");
  EXPECT_EQ(spec.title, "Adjusted pairs");
  EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(350, 360));
  // With value_or(0) an unset minimum shows up as a failed comparison, not as a read from an empty
  // optional.
  EXPECT_EQ(std::make_pair(spec.min_width.value_or(0), spec.min_height.value_or(0)), std::make_pair(320, 250));
  EXPECT_TRUE(spec.share_main_process);
  auto window = t.shell.fake("adjust-pair");
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->scripts.empty()) << "the new page asks for the list itself";

  // A trace for this project survives opening the window for the same key.
  ASSERT_TRUE(t.call("update_pair_adjustment_trace", {{"trace", R"([ {"pair":"AV"} ])"}}).ok);
  // The open window gets the trace compacted, although the stored text keeps its spaces, as the
  // get call below shows.
  EXPECT_EQ(window->scripts.back(), R"(window.TL_LOAD_PAIR_ADJUSTMENT_TRACE?.([{"pair":"AV"}]))");
  // Emptying both records leaves only the effects of the second opening to compare.
  window->scripts.clear();
  window->calls.clear();
  ASSERT_TRUE(t.call("open_adjust_pair", {{"projectKey", "p1"}}).ok);
  EXPECT_EQ(t.shell.created.size(), 1u);
  EXPECT_EQ(t.call("get_pair_adjustment_trace").value, R"([ {"pair":"AV"} ])");
  // On reopening, the list goes out first and compacted, without the spaces it was stored with,
  // and the trace follows exactly as stored. Changing either form or their order breaks this
  // comparison.
  EXPECT_EQ(window->scripts, (std::vector<std::string>{R"(window.TL_LOAD_PAIR_ADJUSTMENTS?.([{"left":"A"}]))",
                                                        R"(window.TL_LOAD_PAIR_ADJUSTMENT_TRACE?.([ {"pair":"AV"} ]))"}));
  EXPECT_EQ(window->calls, (std::vector<std::string>{"show", "focus"}));

  // Another project starts with an empty trace.
  ASSERT_TRUE(t.call("open_adjust_pair", {{"projectKey", "p2"}}).ok);
  // The trace is tied to the project key: going from p1 to p2 resets it to [], and the window is
  // sent the empty trace so that it does not go on showing the old one.
  EXPECT_EQ(t.call("get_pair_adjustment_trace").value, "[]");
  EXPECT_EQ(window->scripts.back(), "window.TL_LOAD_PAIR_ADJUSTMENT_TRACE?.([])");

  // A failing page hook is the command's answer.
  window->eval_error = "TypeError: boom";
  // The key is p2 already and the window exists, so this call only has to refresh the page, and
  // the page's error becomes the answer.
  EXPECT_EQ(t.call("open_adjust_pair", {{"projectKey", "p2"}}).error, "TypeError: boom");
}

TEST(PairAdjustmentCommands, ShowAdjustedPairsAsksTheEditorAndRaisesIt) {
  PairsApp t;
  for (const char* mode : {"upper-upper", "upper-lower", "lower-lower"}) {
    // One app serves all three modes, so both records are emptied before each call.
    t.main->scripts.clear();
    t.main->calls.clear();
    auto answer = t.call("show_adjusted_pairs", {{"mode", mode}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(t.main->scripts,
              std::vector<std::string>{std::string("window.TL_SHOW_ADJUSTED_PAIRS?.(\"") + mode + "\")"});
    EXPECT_EQ(t.main->calls, (std::vector<std::string>{"show", "focus"}));
  }
}

}  // namespace
}  // namespace tl::pairs
