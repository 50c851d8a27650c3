// The My pairs library file of the signed-in account and its two commands.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/commands.h"

namespace tl::pairs {

inline constexpr const char* kUserSettingsNotCreated = "The user settings folder could not be created.";
inline constexpr const char* kMyPairsNotRead = "The My Pairs library could not be read.";
inline constexpr const char* kMyPairsInvalid = "The My Pairs library is invalid.";
inline constexpr const char* kMyPairsTooLarge = "The My Pairs library is too large.";
inline constexpr const char* kMyPairsNotSaved = "The My Pairs library could not be saved.";

// The largest library text save_my_pairs accepts, in bytes.
inline constexpr std::size_t kMyPairsLimit = 4194304;

// The event every window receives after a save.
inline constexpr const char* kMyPairsUpdatedScript =
    "window.dispatchEvent(new CustomEvent('tl-my-pairs-updated'))";

// "Users/<account storage key>/Settings/my-pairs.json" in the data folder,
// its folder created. Throws CommandError with its sentence.
std::string my_pairs_path(shell::App& app);

// The stored array, or null when there is no file.
nlohmann::ordered_json load_my_pairs(shell::App& app);

// Replaces the file by the array in `pairs_json`, then tells every window.
void save_my_pairs(shell::App& app, const std::string& pairs_json);

void register_my_pairs_commands(shell::CommandTable& table);

}  // namespace tl::pairs
