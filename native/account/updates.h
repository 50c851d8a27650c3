// Software updates: the commands check_for_update and
// install_update_and_relaunch, the start-up check, and the settings of the
// platform updater.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/updater/updater.h"
#include "shell/commands.h"

namespace tl::account {

inline constexpr const char* kUpdaterUnavailable = "The application updater is unavailable.";
inline constexpr const char* kAlreadyUpToDate = "Tessolume is already up to date.";

// DesktopUpdateStatus: {installedVersion, available, version, notes,
// publishedAt} in that order.
nlohmann::ordered_json update_status_json(const std::string& installed,
                                          const std::optional<platform::UpdateRelease>& release);

// check_for_update: the status, or throws CommandError with the updater's text.
nlohmann::ordered_json check_for_update(shell::App& app);

// install_update_and_relaunch: downloads with the progress hooks evaluated in
// `window`, verifies, installs and relaunches; throws CommandError otherwise.
void install_update_and_relaunch(shell::App& app, const platform::WindowPtr& window);

// The start-up check: opens the update window when a newer release exists;
// every failure is silent.
void check_update_at_start(shell::App& app);

// The Linux updater's settings, read from the application handle at each call.
platform::UpdaterSettingsSource updater_settings(shell::App& app);

void register_update_commands(shell::CommandTable& table);

}  // namespace tl::account
