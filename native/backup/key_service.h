// The account backup secret from the service, and the answer both backup
// commands give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "platform/webview.h"
#include "shell/app.h"

namespace tl::backup {

inline constexpr const char* kBackupKeyPath = "desktop-app/backup-key.php";

struct BackupKeyResponse {
  std::string key;  // the secret in standard Base64
  std::string owner;
  std::string email;
};

// The three texts, each given once; unknown members ignored.
std::optional<BackupKeyResponse> read_backup_key_response(std::string_view text);

struct BackupOperationResult {
  std::string message;
  std::uint64_t project_count = 0;
  std::string path;
};

// message, projectCount, path (the path's bytes repaired as UTF-8).
nlohmann::ordered_json backup_operation_json(const BackupOperationResult& result);

// Asks the service for the signed-in member's backup secret with the
// window's session cookies.
platform::Result<BackupKeyResponse> account_backup_key(shell::App& app,
                                                       const platform::WindowPtr& window);

inline constexpr const char* kBackupClientFailed = "Could not initialize the backup connection.";
inline constexpr const char* kBackupUnreachable = "The backup service could not be reached.";
inline constexpr const char* kTransferSignIn = "Sign in again to transfer projects.";
inline constexpr const char* kTransferNotConfigured =
    "Secure project transfer is not configured on the server.";
inline constexpr const char* kBackupReplyInvalid = "The backup service returned an invalid response.";
inline constexpr const char* kBackupKeyInvalid = "The account backup key is invalid.";

}  // namespace tl::backup
