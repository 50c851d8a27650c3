// The page commands of this subsystem: export of all local projects into one
// backup file, and import of such a file.
#pragma once

#include "backup/key_service.h"
#include "platform/result.h"
#include "platform/webview.h"
#include "shell/commands.h"

namespace tl::backup {

// Packs every local project of the signed-in account into one backup file
// chosen in a save dialog; "cancelled" when the dialog is dismissed.
platform::Result<BackupOperationResult> export_project_backup(shell::App& app,
                                                              const platform::WindowPtr& window);

// Installs the projects of a backup file chosen in an open dialog where the
// backup's copy is newer, keeping unpublished local work in a recovery copy;
// "cancelled" when the dialog is dismissed.
platform::Result<BackupOperationResult> import_project_backup(shell::App& app,
                                                              const platform::WindowPtr& window);

void register_commands(shell::CommandTable& table);

}  // namespace tl::backup
