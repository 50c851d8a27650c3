// The adjusted-pairs store: the settings file, the built-in list and the
// eight commands behind the "Adjusted pairs" window and the editor.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "shell/app.h"
#include "shell/commands.h"

namespace tl::pairs {

inline constexpr const char* kSettingsFolderNotCreated =
    "The Tessolume settings folder could not be created.";
inline constexpr const char* kBundledAdjustmentsInvalid = "The bundled adjusted pairs are invalid.";
inline constexpr const char* kSettingsNotRead = "Adjusted pairs settings could not be read.";
inline constexpr const char* kSettingsFileInvalid = "The adjusted pairs settings file is invalid.";
inline constexpr const char* kAdjustmentsInvalid = "The pair adjustments are invalid.";
inline constexpr const char* kViewInvalid = "The adjusted-pair view is invalid.";
inline constexpr const char* kTraceInvalid = "The pair adjustment trace is invalid.";
inline constexpr const char* kStateUnavailable = "The pair adjustment state is unavailable.";
inline constexpr const char* kTraceUnavailable = "The pair adjustment trace is unavailable.";
inline constexpr const char* kProjectStateUnavailable =
    "The pair adjustment project state is unavailable.";

// The page of the adjusted-pairs window and its window options.
inline constexpr const char* kAdjustPairPage = "adjust-pair.html";
inline constexpr const char* kAdjustPairTitle = "Adjusted pairs";

// "Settings/adjust-pairs.json" in the data folder, its folder created.
platform::Result<std::string> pair_adjustments_path(shell::App& app);

// The built-in list: the bundle's own bytes of assets/adjusted-pairs.json,
// parsed as one JSON array.
platform::Result<nlohmann::ordered_json> default_pair_adjustments();

// The settings file path; the built-in list is written there first when no
// file exists.
platform::Result<std::string> ensure_pair_adjustments_file(shell::App& app);

// The bytes of a regular file; nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// The commands: load_pair_adjustments, get_pair_adjustments,
// update_pair_adjustments, restore_pair_adjustments_defaults,
// open_adjust_pair, show_adjusted_pairs, get_pair_adjustment_trace,
// update_pair_adjustment_trace. Each throws CommandError with its sentence.
nlohmann::ordered_json load_pair_adjustments(shell::App& app);
std::string get_pair_adjustments(shell::App& app);
void update_pair_adjustments(shell::App& app, const std::string& adjustments);
nlohmann::ordered_json restore_pair_adjustments_defaults(shell::App& app);
void open_adjust_pair(shell::App& app, const std::string& project_key);
void show_adjusted_pairs(shell::App& app, const std::string& mode);
std::string get_pair_adjustment_trace(shell::App& app);
void update_pair_adjustment_trace(shell::App& app, const std::string& trace);

void register_adjustment_commands(shell::CommandTable& table);

}  // namespace tl::pairs
