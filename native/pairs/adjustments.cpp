/*
 * Keeps a list of pair adjustments in step across a settings file, a text in shared state and the
 * open windows, which are reached through script hooks. Loading fills a missing file from the
 * bundled list and then sets the state; updating and restoring write the file first, then the
 * state, then call the main window. A separate trace text is held in state beside a project key
 * and is emptied when the adjusted-pairs window is opened for another project. Helpers that return
 * a Result are turned into thrown CommandErrors on the command paths.
 */
#include "pairs/adjustments.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "context/context.h"
#include "shell/files.h"
#include "pairs/states.h"
#include "shell/strict_json.h"
#include "shell/windows.h"

namespace tl::pairs {

namespace {

namespace fs = std::filesystem;
using platform::Failure;
using shell::CommandError;
using OrderedJson = nlohmann::ordered_json;

constexpr const char* kDataFolderUnknown = "The application data folder is unknown.";
constexpr const char* kBundledListKey = "/assets/adjusted-pairs.json";

constexpr const char* kSetHook = "TL_SET_PAIR_ADJUSTMENTS";
constexpr const char* kShowHook = "TL_SHOW_ADJUSTED_PAIRS";
constexpr const char* kLoadHook = "TL_LOAD_PAIR_ADJUSTMENTS";
constexpr const char* kTraceHook = "TL_LOAD_PAIR_ADJUSTMENT_TRACE";

// "window." + hook + "?.(" + argument + ")": a page without the hook ignores it.
std::string hook_script(const char* hook, const std::string& argument) {
  // The argument is pasted in as script source, so it has to be JSON text already. A plain string
  // must be dumped first to gain its quotes and escapes.
  return std::string("window.") + hook + "?.(" + argument + ")";
}

// Evaluates a hook and throws the platform's error text when it fails.
void evaluate(const platform::WindowPtr& window, const char* hook, const std::string& argument) {
  // A value returned by eval_checked is the error text; an empty result means success.
  if (auto error = window->eval_checked(hook_script(hook, argument))) throw CommandError(*error);
}

template <typename T>
T value_or_throw(platform::Result<T> result) {
  if (!result) throw CommandError(result.error());
  return std::move(*result);
}

// A JSON text parsed without exceptions; discarded when it is not JSON or
// nests deeper than any JSON the application reads.
OrderedJson parse_or_discarded(const std::string& text) {
  // The strict check runs first, so parse sees only text that passed it. A discarded value is not
  // an array, so the callers' is_array tests refuse it without a separate case.
  if (!shell::is_json_value(text)) return OrderedJson(OrderedJson::value_t::discarded);
  return OrderedJson::parse(text, nullptr, false);
}

// An indent of 2 gives the readable form used for the file, and -1 gives a single line. The
// library's dump throws on strings that are not valid UTF-8, which becomes a CommandError here.
std::string dump_or_throw(const OrderedJson& value, int indent) {
  try {
    return value.dump(indent);
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
}

// The text of one state, copied under its lock.
template <typename State>
std::string copy_state(shell::App& app, const char* unavailable) {
  auto lock = app.state<State>().lock();
  if (!lock) throw CommandError(unavailable);
  // The copy is complete before the lock is released on return, so callers work on their own text.
  return **lock;
}

// The text is taken by value, so any copying happens before the lock is taken and only a move is
// done under it.
template <typename State>
void store_state(shell::App& app, const char* unavailable, std::string text) {
  auto lock = app.state<State>().lock();
  if (!lock) throw CommandError(unavailable);
  **lock = std::move(text);
}

// Writes the list as pretty JSON to the settings file, atomically.
void write_settings(shell::App& app, const OrderedJson& list) {
  // Resolving the path also creates the Settings folder, which must exist before the write.
  std::string path = value_or_throw(pair_adjustments_path(app));
  std::string pretty = dump_or_throw(list, 2);
  shell::atomic_write(path, pretty);
}

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
  std::error_code ec;
  // With an error code, a failed lookup counts as "not a regular file" instead of throwing.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  // The extra parentheses keep this from being read as a function declaration. An empty file gives
  // an empty string, not nullopt.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

platform::Result<std::string> pair_adjustments_path(shell::App& app) {
  if (app.paths.data_dir.empty()) return Failure{kDataFolderUnknown};
  fs::path folder = fs::path(app.paths.data_dir) / "Settings";
  std::error_code ec;
  // The return value is no use as a test, since it is false when the folder already exists; the
  // error code and a second look at the folder decide instead.
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) return Failure{kSettingsFolderNotCreated};
  return (folder / "adjust-pairs.json").string();
}

platform::Result<OrderedJson> default_pair_adjustments() {
  std::optional<std::string> bytes = context::bundle_lookup(kBundledListKey);
  if (!bytes) return Failure{kBundledAdjustmentsInvalid};
  OrderedJson list = parse_or_discarded(*bytes);
  if (!list.is_array()) return Failure{kBundledAdjustmentsInvalid};
  return list;
}

platform::Result<std::string> ensure_pair_adjustments_file(shell::App& app) {
  auto path = pair_adjustments_path(app);
  if (!path) return path;
  std::error_code ec;
  // An existing file is kept as it is, even if its content is invalid; load_pair_adjustments
  // judges the content later.
  if (fs::exists(*path, ec)) return path;
  auto list = default_pair_adjustments();
  if (!list) return Failure{list.error()};
  std::string pretty;
  try {
    pretty = list->dump(2);
  } catch (const std::exception& e) {
    return Failure{e.what()};
  }
  if (auto error = shell::write_file_atomically(*path, pretty)) return Failure{*error};
  return path;
}

OrderedJson load_pair_adjustments(shell::App& app) {
  std::string path = value_or_throw(ensure_pair_adjustments_file(app));
  std::optional<std::string> bytes = read_whole_file(path);
  if (!bytes) throw CommandError(kSettingsNotRead);
  OrderedJson list = parse_or_discarded(*bytes);
  if (!list.is_array()) throw CommandError(kSettingsFileInvalid);
  // Reached only after the file has proved to be an array, so a failed load leaves the previous
  // state in place. The state gets the one-line form, not the file's own layout.
  store_state<PairAdjustmentState>(app, kStateUnavailable, dump_or_throw(list, -1));
  return list;
}

std::string get_pair_adjustments(shell::App& app) {
  return copy_state<PairAdjustmentState>(app, kStateUnavailable);
}

void update_pair_adjustments(shell::App& app, const std::string& adjustments) {
  OrderedJson list = parse_or_discarded(adjustments);
  if (!list.is_array()) throw CommandError(kAdjustmentsInvalid);
  // The file comes before the state and the window, so a failed write leaves both as they were.
  // The state then keeps the caller's text unchanged, while the file holds the indented form. If
  // the hook fails, the error is thrown although file and state are already updated.
  write_settings(app, list);
  store_state<PairAdjustmentState>(app, kStateUnavailable, adjustments);
  if (platform::WindowPtr main = app.window(shell::kMainWindow)) evaluate(main, kSetHook, adjustments);
}

OrderedJson restore_pair_adjustments_defaults(shell::App& app) {
  OrderedJson list = value_or_throw(default_pair_adjustments());
  // Made before the write, so a list that cannot be serialised fails with nothing changed.
  std::string compact = dump_or_throw(list, -1);
  write_settings(app, list);
  store_state<PairAdjustmentState>(app, kStateUnavailable, compact);
  if (platform::WindowPtr main = app.window(shell::kMainWindow)) evaluate(main, kSetHook, compact);
  return list;
}

// Brings up the adjusted-pairs window for a project. The list comes from state, not from the
// settings file, and must parse before the project or trace is touched.
void open_adjust_pair(shell::App& app, const std::string& project_key) {
  OrderedJson list = parse_or_discarded(copy_state<PairAdjustmentState>(app, kStateUnavailable));
  if (list.is_discarded()) throw CommandError(kAdjustmentsInvalid);
  {
    // The project state is taken before the trace state; the sentences are
    // thrown after both locks are released, so that no state is poisoned by
    // the refusal itself.
    const char* refused = nullptr;
    {
      auto project = app.state<PairAdjustmentProjectState>().lock();
      if (!project) {
        refused = kProjectStateUnavailable;
      } else if (**project != project_key) {
        // The project key is changed only once the trace lock is held too, so key and trace change
        // together or not at all. Opening the same project again skips this and keeps its trace.
        auto trace = app.state<PairAdjustmentTraceState>().lock();
        if (!trace) {
          refused = kTraceUnavailable;
        } else {
          **project = project_key;
          **trace = "[]";
        }
      }
    }
    if (refused) throw CommandError(refused);
  }
  // Read after the possible reset, so a change of project sends "[]" to an open window.
  std::string trace = copy_state<PairAdjustmentTraceState>(app, kTraceUnavailable);

  platform::WindowPtr window = app.window(shell::kAdjustPairWindow);
  if (!window) {
    std::optional<std::string> address = shell::page_address(kAdjustPairPage);
    if (!address || !app.shell) throw CommandError("The adjusted pairs window could not be built.");
    platform::WindowSpec spec;
    spec.label = shell::kAdjustPairWindow;
    spec.title = kAdjustPairTitle;
    spec.url = *address;
    spec.width = 350;
    spec.height = 360;
    spec.min_width = 320;
    spec.min_height = 250;
    spec.share_main_process = true;
    // Creation can fail by throwing or by giving no window; both end as a CommandError.
    try {
      window = app.shell->create_window(spec);
    } catch (const std::exception& e) {
      throw CommandError(e.what());
    }
    if (!window) throw CommandError("The adjusted pairs window could not be built.");
    // The new page asks for the list itself.
    return;
  }
  // An already open page will not ask again, so it is handed the current list and trace before it
  // is brought to the front.
  evaluate(window, kLoadHook, dump_or_throw(list, -1));
  evaluate(window, kTraceHook, trace);
  window->show();
  window->focus();
}

void show_adjusted_pairs(shell::App& app, const std::string& mode) {
  if (mode != "upper-upper" && mode != "upper-lower" && mode != "lower-lower")
    throw CommandError(kViewInvalid);
  platform::WindowPtr main = app.window(shell::kMainWindow);
  if (!main) throw CommandError(shell::kMainWindowUnavailable);
  // Dumping adds the quotes: upper-lower becomes the script argument "upper-lower".
  evaluate(main, kShowHook, OrderedJson(mode).dump());
  main->show();
  main->focus();
}

std::string get_pair_adjustment_trace(shell::App& app) {
  return copy_state<PairAdjustmentTraceState>(app, kTraceUnavailable);
}

void update_pair_adjustment_trace(shell::App& app, const std::string& trace) {
  OrderedJson parsed = parse_or_discarded(trace);
  if (!parsed.is_array()) throw CommandError(kTraceInvalid);
  // The state keeps the text as given, while an open window gets it re-dumped on one line. Without
  // a window the trace waits in state for open_adjust_pair or get_pair_adjustment_trace.
  store_state<PairAdjustmentTraceState>(app, kTraceUnavailable, trace);
  if (platform::WindowPtr window = app.window(shell::kAdjustPairWindow))
    evaluate(window, kTraceHook, dump_or_throw(parsed, -1));
}

// Loading and restoring answer the parsed list, whereas the two get commands answer the stored
// text as a JSON string. Commands with nothing to report answer null.
void register_adjustment_commands(shell::CommandTable& table) {
  using shell::CommandContext;
  table.add_main("load_pair_adjustments",
                 [](CommandContext& c) -> OrderedJson { return load_pair_adjustments(c.app); });
  table.add_main("get_pair_adjustments",
                 [](CommandContext& c) -> OrderedJson { return get_pair_adjustments(c.app); });
  table.add_main("update_pair_adjustments", [](CommandContext& c) -> OrderedJson {
    update_pair_adjustments(c.app, c.args.text("adjustments"));
    return nullptr;
  });
  table.add_main("restore_pair_adjustments_defaults", [](CommandContext& c) -> OrderedJson {
    return restore_pair_adjustments_defaults(c.app);
  });
  table.add_main("open_adjust_pair", [](CommandContext& c) -> OrderedJson {
    open_adjust_pair(c.app, c.args.text("projectKey"));
    return nullptr;
  });
  table.add_main("show_adjusted_pairs", [](CommandContext& c) -> OrderedJson {
    show_adjusted_pairs(c.app, c.args.text("mode"));
    return nullptr;
  });
  table.add_main("get_pair_adjustment_trace",
                 [](CommandContext& c) -> OrderedJson { return get_pair_adjustment_trace(c.app); });
  table.add_main("update_pair_adjustment_trace", [](CommandContext& c) -> OrderedJson {
    update_pair_adjustment_trace(c.app, c.args.text("trace"));
    return nullptr;
  });
}

}  // namespace tl::pairs
