/*
 * Carries a signed-in session from an HTTP client's jar into a window's cookie store. The jar's
 * Cookie header decides which cookies go over and in what order, while the jar's own records only
 * supply the expiry, which a header cannot carry. The first failure throws and ends the run.
 */
#include "session/cookie_transfer.h"

#include <vector>

#include "shell/commands.h"
#include "shell/cookies.h"

namespace tl::session {
namespace {

// Printable ASCII (space to tilde) and tab.
bool visible_ascii(const std::string& text) {
  for (unsigned char c : text)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  return true;
}

std::vector<std::string> split_pieces(const std::string& header) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    // For "a=1; b=2" the first find gives 3, so "a=1" is stored and the search resumes at 5; the
    // last piece runs to the end.
    std::size_t end = header.find("; ", start);
    pieces.push_back(header.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return pieces;
    start = end + 2;
  }
}

// How the jar writes one cookie into its header.
std::string header_piece(const platform::Cookie& cookie) {
  if (cookie.name.empty()) return cookie.value;
  std::string piece = cookie.name;
  piece.append("=").append(cookie.value);
  return piece;
}

}  // namespace

void transfer_session_cookies(const shell::AppConfig& config, platform::HttpClient& client,
                              const platform::WindowPtr& window, const TransferSentences& sentences) {
  auto root = shell::parsed_service_root(config);
  if (!root) throw shell::CommandError(sentences.invalid_root);
  std::string header = client.jar_cookie_header(*root);
  if (header.empty() || !visible_ascii(header)) throw shell::CommandError(sentences.not_transferred);

  // The jar's own records of the same cookies carry the expiry the service set.
  std::vector<platform::Cookie> jar = client.jar_cookies(*root);
  // Each record is claimed once, so two cookies with the same name and value each get their own
  // expiry.
  std::vector<bool> used(jar.size(), false);
  const std::string domain = shell::service_cookie_domain(config);

  for (const std::string& piece : split_pieces(header)) {
    // Only the first "=" separates: "sid=ab==" becomes name "sid" and value "ab==".
    std::size_t equals = piece.find('=');
    if (equals == std::string::npos) continue;
    platform::Cookie cookie;
    cookie.name = piece.substr(0, equals);
    cookie.value = piece.substr(equals + 1);
    cookie.domain = domain;
    // cookie.path stays "/", the whole site.
    cookie.secure = true;
    cookie.http_only = true;
    for (std::size_t i = 0; i < jar.size(); ++i) {
      if (used[i] || header_piece(jar[i]) != piece) continue;
      used[i] = true;
      cookie.expires = jar[i].expires;
      break;
    }
    // A null window counts as a refusal.
    if (!window || !window->set_cookie(cookie)) throw shell::CommandError(sentences.not_opened);
  }
}

}  // namespace tl::session
