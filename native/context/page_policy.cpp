#include "context/page_policy.h"

#include <utility>
#include <vector>

#include "context/bundle_data.h"
#include "context/context.h"
#include "platform/random.h"

namespace tl::context {
namespace {

using Directives = std::vector<std::pair<std::string, std::vector<std::string>>>;

std::string bare_domain(const std::string& host) {
  std::string h = host.substr(0, host.find(':'));
  return h.rfind("www.", 0) == 0 ? h.substr(4) : h;
}

Directives configured_directives(const shell::AppConfig& config) {
  const auto& raw = config.raw;
  auto video = raw.value("videoSite", nlohmann::json::object());
  std::string service = "https://" + config.service_host;
  std::string bare = "https://" + bare_domain(config.service_host);
  std::string video_main = "https://" + video.value("mainHost", std::string());
  std::string video_player = "https://" + video.value("playerHost", std::string());
  std::string video_thumbs = "https://" + video.value("thumbnailHost", std::string());
  // The bridge runs over the webview's own message channel; its two addresses
  // are the page origin's.
  std::string bridge = std::string(kPageOrigin);
  return {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'", "'unsafe-inline'", video_main}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "asset:", "data:", "blob:", bare, service, video_thumbs}},
      {"font-src", {"'self'", "data:", "blob:"}},
      {"connect-src", {"'self'", bridge, "ipc:", service, "http://127.0.0.1:47831"}},
      {"frame-src", {"'self'", video_main, video_player}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
      {"form-action", {"'self'"}},
  };
}

std::string join(const Directives& directives) {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s;
  }
  return out;
}

void append_after_self(std::vector<std::string>& sources, const std::vector<std::string>& extra) {
  bool has_self = false;
  for (auto& s : sources) has_self = has_self || s == "'self'";
  if (!has_self) sources.insert(sources.begin(), "'self'");
  for (auto& e : extra) sources.push_back(e);
}

}  // namespace

std::string configured_policy(const shell::AppConfig& config) {
  return join(configured_directives(config));
}

PolicyPage build_page_policy(const shell::AppConfig& config, const std::string& key,
                             const std::string& page_text) {
  Directives directives = configured_directives(config);
  PolicyPage page;
  page.text = page_text;
  std::vector<std::string> nonces;
  const std::string marker = generated::kStyleNonceMarker;
  for (auto pos = page.text.find(marker); pos != std::string::npos;
       pos = page.text.find(marker, pos)) {
    std::string nonce = std::to_string(platform::random_u64());
    page.text.replace(pos, marker.size(), nonce);
    pos += nonce.size();
    nonces.push_back("'nonce-" + nonce + "'");
  }
  for (auto& [name, sources] : directives) {
    if (name == "script-src") append_after_self(sources, hash_lookup(key));
    if (name == "style-src" && !nonces.empty()) append_after_self(sources, nonces);
  }
  page.policy = join(directives);
  return page;
}

std::string content_type_for(const std::string& key) {
  auto ends = [&](const char* suffix) {
    std::string s(suffix);
    return key.size() >= s.size() && key.compare(key.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".json")) return "application/json";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

}  // namespace tl::context
