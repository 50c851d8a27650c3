/*
 * Reads and replaces one JSON array file per account storage key. Both directions accept only an
 * array that passes the strict JSON check, and a save ends by sending an event script to the open
 * windows so that pages can react.
 */
#include "pairs/my_pairs.h"

#include <filesystem>
#include <system_error>

#include "pairs/adjustments.h"
#include "shell/account_status.h"
#include "shell/files.h"
#include "shell/keychain.h"
#include "shell/strict_json.h"

namespace tl::pairs {

namespace {

namespace fs = std::filesystem;
using shell::CommandError;
using OrderedJson = nlohmann::ordered_json;

}  // namespace

std::string my_pairs_path(shell::App& app) {
  // The key is worked out on each call, so the path follows the current account state.
  std::string key = shell::account_storage_key(app.state<shell::AppState>());
  if (app.paths.data_dir.empty()) throw CommandError("The application data folder is unknown.");
  fs::path folder = fs::path(app.paths.data_dir) / "Users" / key / "Settings";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) throw CommandError(kUserSettingsNotCreated);
  return (folder / "my-pairs.json").string();
}

OrderedJson load_my_pairs(shell::App& app) {
  std::string path = my_pairs_path(app);
  std::error_code ec;
  // The link itself is examined, not its target. A dangling link therefore counts as present and
  // ends in kMyPairsNotRead, instead of passing for a library not yet saved.
  if (!fs::exists(fs::symlink_status(path, ec))) return nullptr;
  std::optional<std::string> bytes = read_whole_file(path);
  if (!bytes) throw CommandError(kMyPairsNotRead);
  // Checked first: a text nested too deep would exhaust the stack when printed.
  if (!shell::is_json_value(*bytes)) throw CommandError(kMyPairsInvalid);
  OrderedJson pairs = OrderedJson::parse(*bytes, nullptr, false);
  if (!pairs.is_array()) throw CommandError(kMyPairsInvalid);
  return pairs;
}

void save_my_pairs(shell::App& app, const std::string& pairs_json) {
  // The limit applies to the text as received: 4194304 bytes pass, one more is refused. The
  // indented file may be larger.
  if (pairs_json.size() > kMyPairsLimit) throw CommandError(kMyPairsTooLarge);
  if (!shell::is_json_value(pairs_json)) throw CommandError(kMyPairsInvalid);
  OrderedJson pairs = OrderedJson::parse(pairs_json, nullptr, false);
  if (!pairs.is_array()) throw CommandError(kMyPairsInvalid);
  std::string pretty;
  try {
    pretty = pairs.dump(2);
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
  // Resolved only after the checks, because it creates folders and refused input should leave none
  // behind.
  std::string path = my_pairs_path(app);
  if (shell::write_file_atomically(path, pretty)) throw CommandError(kMyPairsNotSaved);
  // The file is already in place, so a page that reloads on the event finds the new array. The
  // result of eval is ignored, and without a shell the save still succeeds.
  if (app.shell)
    for (const platform::WindowPtr& window : app.shell->windows())
      if (window) window->eval(kMyPairsUpdatedScript);
}

void register_my_pairs_commands(shell::CommandTable& table) {
  using shell::CommandContext;
  table.add_main("load_my_pairs",
                 [](CommandContext& c) -> OrderedJson { return load_my_pairs(c.app); });
  table.add_main("save_my_pairs", [](CommandContext& c) -> OrderedJson {
    save_my_pairs(c.app, c.args.text("pairsJson"));
    return nullptr;
  });
}

}  // namespace tl::pairs
