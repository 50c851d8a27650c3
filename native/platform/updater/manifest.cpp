// The release manifest of the update feed, read strictly.
#include <set>

#include <nlohmann/json.hpp>

#include "platform/updater/updater.h"

namespace tl::platform {
namespace {

using Json = nlohmann::json;

// No manifest nests deeper than this; deeper text is unreadable, so no value
// that would exhaust the stack when copied or destroyed is ever built.
constexpr int kMaxManifestDepth = 512;

// One JSON document; nothing when it does not parse, nests too deep, or an
// object names a member twice (nlohmann would keep the last one silently).
std::optional<Json> parse_without_repeats(std::string_view text) {
  std::vector<std::set<std::string>> open;
  bool repeated = false;
  bool too_deep = false;
  Json::parser_callback_t note = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth > kMaxManifestDepth) {
      too_deep = true;
      return false;
    }
    if (event == Json::parse_event_t::object_start) {
      open.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      if (!open.empty()) open.pop_back();
    } else if (event == Json::parse_event_t::key && !open.empty()) {
      if (!open.back().insert(parsed.get<std::string>()).second) repeated = true;
    }
    return true;
  };
  Json value = Json::parse(text.begin(), text.end(), note, false);
  if (value.is_discarded() || repeated || too_deep) return std::nullopt;
  return value;
}

// An optional text member: absent or null gives nothing.
bool optional_text(const Json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

Result<std::optional<UpdateRelease>> read_update_manifest(std::string_view text,
                                                          const std::string& current,
                                                          const std::string& platform) {
  const Failure invalid{kUpdateManifestInvalid};
  auto manifest = parse_without_repeats(text);
  if (!manifest || !manifest->is_object()) return invalid;
  auto version = manifest->find("version");
  auto platforms = manifest->find("platforms");
  if (version == manifest->end() || !version->is_string() || platforms == manifest->end() ||
      !platforms->is_object())
    return invalid;
  UpdateRelease release;
  release.version = version->get<std::string>();
  auto offered = parse_semantic_version(release.version);
  auto running = parse_semantic_version(current);
  if (!offered || !running) return invalid;
  if (!optional_text(*manifest, "notes", release.notes) ||
      !optional_text(*manifest, "publishedAt", release.published_at))
    return invalid;
  for (const auto& [name, entry] : platforms->items()) {
    if (!entry.is_object()) return invalid;
    auto url = entry.find("url");
    auto signature = entry.find("signature");
    if (url == entry.end() || !url->is_string() || signature == entry.end() ||
        !signature->is_string())
      return invalid;
    if (name == platform) {
      release.url = url->get<std::string>();
      release.signature = signature->get<std::string>();
    }
  }
  if (compare_versions(*offered, *running) <= 0) return std::optional<UpdateRelease>{};
  if (!platforms->contains(platform)) return std::optional<UpdateRelease>{};
  if (release.url.rfind("https://", 0) != 0) return invalid;
  return std::optional<UpdateRelease>{std::move(release)};
}

}  // namespace tl::platform
