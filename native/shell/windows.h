// The window openers: page commands that move window "main" to another
// embedded page or open a secondary window, and the information window.
#pragma once

#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/commands.h"

namespace tl::shell {

// The labels of the windows the shell knows by name.
inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kAdministrationWindow = "administration";
inline constexpr const char* kLearningVideoWindow = "learning-video";
inline constexpr const char* kUpdateInfoWindow = "update-info";
inline constexpr const char* kAdjustPairWindow = "adjust-pair";

inline constexpr const char* kMainWindowUnavailable = "The main window is unavailable.";

// The address of a page of the bundle on the application's page origin,
// e.g. page_address("account.html#member"); nothing when it does not parse.
std::optional<std::string> page_address(const std::string& path);

// The address of an administration page ("administration", "forum", "ghost",
// "tasks", "storage", "analytics"). Throws CommandError with the command's
// sentence for an unknown page or an address that does not parse.
std::string administration_address(const AppConfig& config, const std::string& page);

// The video site's watch address of one video. Throws CommandError with the
// command's sentence for a bad identifier or an address that does not parse.
std::string learning_video_address(const AppConfig& config, const std::string& video_id);

// Shows and focuses the window `label` when it exists; otherwise opens it on
// an embedded page with the given title and page size. Never fails; callable
// from any thread.
void open_info_window(App& app, const std::string& label, const std::string& title,
                      const std::string& page, int width, int height);

// The update window, as the start-up update check and the menu open it.
void open_update_window(App& app);

// The window commands: open_projects, open_member_account, open_invoices,
// open_backup_transfer, open_community_forum, open_admin_page,
// open_learning_video.
void register_window_commands(CommandTable& table);

}  // namespace tl::shell
