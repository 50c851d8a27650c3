/*
 * Parses the configured policy into directives, extends them for one page and writes them back as
 * a header value. build_page_policy starts from configured_policy on every call, so the hashes and
 * nonces of one page never reach another. The page text and its header are produced together and
 * must be sent together, because the nonces in one have to match those in the other.
 */
#include "context/page_policy.h"

#include <stdexcept>

#include "context/bundle_data.h"
#include "context/context.h"
#include "context/text.h"
#include "platform/random.h"

namespace tl::context {
namespace {

// Keeps the configured sources between "'self'" and the additions: "a" extended by "h" becomes
// "'self' a h". An existing "'self'" stays where it is.
void append_after_self(std::vector<std::string>& sources, const std::vector<std::string>& extra) {
  bool has_self = false;
  for (const auto& s : sources) has_self = has_self || s == "'self'";
  if (!has_self) sources.insert(sources.begin(), "'self'");
  sources.insert(sources.end(), extra.begin(), extra.end());
}

}  // namespace

PolicyDirectives parse_policy(const std::string& text) {
  PolicyDirectives directives;
  std::size_t start = 0;
  // When `start` equals the size, the pass finds no words and the loop then ends. Empty stretches,
  // as in "a b;; c;", likewise give no directive.
  while (start <= text.size()) {
    auto end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> words;
    std::size_t w = start;
    while (w < end) {
      while (w < end && text[w] == ' ') ++w;
      auto stop = w;
      while (stop < end && text[stop] != ' ') ++stop;
      if (stop > w) words.push_back(text.substr(w, stop - w));
      w = stop;
    }
    if (!words.empty())
      directives.emplace_back(words.front(), std::vector<std::string>(words.begin() + 1, words.end()));
    start = end + 1;
  }
  return directives;
}

std::string write_policy(const PolicyDirectives& directives) {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s;
  }
  return out;
}

std::string configured_policy(const shell::AppConfig& config) {
  const auto& raw = config.raw;
  if (!raw.is_object() || !raw.contains("securityPolicy") || !raw["securityPolicy"].is_string())
    throw std::runtime_error("the configuration has no securityPolicy");
  auto directives = parse_policy(raw["securityPolicy"].get<std::string>());
  if (directives.empty()) throw std::runtime_error("the configured securityPolicy is empty");
  // Writing the parsed form back evens out the spacing: "a  b ;; c" becomes "a b; c".
  return write_policy(directives);
}

PolicyPage build_page_policy(const shell::AppConfig& config, const std::string& key,
                             const std::string& page_text) {
  PolicyDirectives directives = parse_policy(configured_policy(config));
  PolicyPage page;
  page.text = page_text;
  std::vector<std::string> nonces;
  const std::string marker = generated::kStyleNonceMarker;
  // Each marker gets its own nonce. The search resumes behind the inserted digits, so replaced
  // text is not scanned again.
  for (auto pos = page.text.find(marker); pos != std::string::npos;
       pos = page.text.find(marker, pos)) {
    std::string nonce = std::to_string(platform::random_u64());
    page.text.replace(pos, marker.size(), nonce);
    pos += nonce.size();
    nonces.push_back("'nonce-" + nonce + "'");
  }
  for (auto& [name, sources] : directives) {
    // Only directives that the configuration already has are extended; a missing script-src or
    // style-src is not added. Without markers in the page, style-src stays as configured.
    if (name == "script-src") append_after_self(sources, hash_lookup(key));
    if (name == "style-src" && !nonces.empty()) append_after_self(sources, nonces);
  }
  page.policy = write_policy(directives);
  return page;
}

std::string content_type_for(const std::string& key) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"},      {".js", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},    {".woff2", "font/woff2"},
  };
  // The comparison is case-sensitive, so "/a.PNG" falls through to the generic type.
  for (const auto& [suffix, type] : kTypes)
    if (ends_with(key, suffix)) return type;
  return "application/octet-stream";
}

}  // namespace tl::context
