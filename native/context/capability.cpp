/*
 * Turns two sections of the configuration into plain structs and answers whether a window may use
 * a facility or open a URL. The readers go through member and texts, which throw with the dotted
 * name of the bad setting, so a struct is returned only when complete. The checks work on that
 * struct alone and refuse what is not listed.
 */
#include "context/capability.h"

#include <algorithm>
#include <stdexcept>

namespace tl::context {
namespace {

using Json = nlohmann::json;

std::vector<std::string> texts(const Json& list, const char* what) {
  if (!list.is_array()) throw std::runtime_error(std::string(what) + " is not a list");
  std::vector<std::string> out;
  for (const Json& item : list) {
    if (!item.is_string()) throw std::runtime_error(std::string(what) + " holds a non-text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// A parent that is not an object gives the same error as a missing key. The result refers into
// object, which has to outlive it.
const Json& member(const Json& object, const char* key, const char* what) {
  if (!object.is_object() || !object.contains(key))
    throw std::runtime_error(std::string("the configuration has no ") + what);
  return object.at(key);
}

// "*" matches any run of characters; everything else matches itself.
bool glob_match(const std::string& pattern, const std::string& text) {
  // Only the latest star is remembered; on a mismatch it takes one more character and matching
  // restarts behind it. For "*.b" on "a.a.b" the first "." leads to "a" instead of "b", so the
  // star grows until the second "." fits.
  std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after the text means no match: "ab" does not match "a".
  return p == pattern.size();
}

// Compares whole strings, so a "*" in the window or facility list is an ordinary character.
bool listed(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

PageCapability page_capability(const shell::AppConfig& config) {
  const Json& raw = member(config.raw, "pageCapability", "pageCapability");
  PageCapability capability;
  capability.windows = texts(member(raw, "windows", "pageCapability.windows"), "pageCapability.windows");
  capability.facilities =
      texts(member(raw, "facilities", "pageCapability.facilities"), "pageCapability.facilities");
  const Json& opener = member(raw, "opener", "pageCapability.opener");
  capability.open_urls = texts(member(opener, "open", "pageCapability.opener.open"),
                               "pageCapability.opener.open");
  const Json& reveal = member(opener, "reveal", "pageCapability.opener.reveal");
  if (!reveal.is_boolean()) throw std::runtime_error("pageCapability.opener.reveal is not a boolean");
  capability.reveal_items = reveal.get<bool>();
  return capability;
}

UpdateFeed update_feed(const shell::AppConfig& config) {
  const Json& raw = member(config.raw, "updater", "updater");
  UpdateFeed feed;
  feed.endpoints = texts(member(raw, "endpoints", "updater.endpoints"), "updater.endpoints");
  const Json& pubkey = member(raw, "pubkey", "updater.pubkey");
  if (!pubkey.is_string()) throw std::runtime_error("updater.pubkey is not a text");
  feed.pubkey = pubkey.get<std::string>();
  return feed;
}

bool facility_allowed(const PageCapability& capability, const std::string& window_label,
                      const std::string& facility) {
  return listed(capability.windows, window_label) && listed(capability.facilities, facility);
}

bool url_open_allowed(const PageCapability& capability, const std::string& window_label,
                      const std::string& url) {
  // The window is checked first, so a matching pattern does not help an unlisted window; an empty
  // pattern list refuses every URL.
  if (!listed(capability.windows, window_label)) return false;
  return std::any_of(capability.open_urls.begin(), capability.open_urls.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, url); });
}

}  // namespace tl::context
