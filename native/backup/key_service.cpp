/*
 * Fetches the account's backup secret over the member HTTP client and shapes the answer both
 * backup commands return. account_backup_key sends one GET with the window's session cookie,
 * passes the body to read_backup_key_response and turns each way of failing into a fixed text.
 * Nothing is kept between calls.
 */
#include "backup/key_service.h"

#include <sodium.h>

#include "projects/service_request.h"
#include "shell/strict_json.h"
#include "shell/utf8.h"

namespace tl::backup {

using platform::Failure;

std::optional<BackupKeyResponse> read_backup_key_response(std::string_view text) {
  return shell::read_strict_object<BackupKeyResponse>(text, [](const shell::StrictObject& o) {
    return BackupKeyResponse{o.text("key"), o.text("owner"), o.text("email")};
  });
}

nlohmann::ordered_json backup_operation_json(const BackupOperationResult& result) {
  nlohmann::ordered_json j;
  j["message"] = result.message;
  j["projectCount"] = result.project_count;
  j["path"] = shell::utf8_lossy(result.path);
  return j;
}

platform::Result<BackupKeyResponse> account_backup_key(shell::App& app,
                                                       const platform::WindowPtr& window) {
  // The client follows no redirects, so the Cookie header set here never
  // leaves the service host.
  auto client = projects::member_http_client(app);
  if (!client) return Failure{kBackupClientFailed};
  auto cookie = projects::member_cookie_header(app, window);
  if (!cookie) return Failure{cookie.error()};
  projects::MemberRequest request;
  request.method = "GET";
  request.path = kBackupKeyPath;
  request.cookie = *cookie;
  auto sent = projects::send_member_request(app, *client, request);
  auto* reply = std::get_if<projects::MemberReply>(&sent);
  if (!reply) return Failure{kBackupUnreachable};
  // With no redirects followed, a 302 is refused here just like a 500; only 401 asks the user to
  // sign in again.
  if (reply->status < 200 || reply->status > 299)
    return Failure{reply->status == 401 ? kTransferSignIn : kTransferNotConfigured};
  if (!reply->body) return Failure{kBackupReplyInvalid};
  std::string& body = *reply->body;
  auto parsed = read_backup_key_response(body);
  // parsed holds its own strings, so the raw reply with the key in it is zeroed before the result
  // is checked, on a parse failure too.
  sodium_memzero(body.data(), body.size());
  if (!parsed) return Failure{kBackupReplyInvalid};
  return std::move(*parsed);
}

}  // namespace tl::backup
