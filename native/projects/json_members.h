// Member readers shared by this subsystem's records: a listed member that is
// absent keeps its default (or fails when required); one of another JSON
// type, null included, fails the record.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "shell/strict_json.h"

namespace tl::projects {

inline bool member_text(const nlohmann::json& object, const char* key, std::string& out,
                        bool required) {
  auto it = object.find(key);
  if (it == object.end()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Absent or null: nothing.
inline bool member_nullable_text(const nlohmann::json& object, const char* key,
                                 std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out.reset();
    return true;
  }
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A non-negative whole number that fits `N`.
template <typename N>
bool member_unsigned(const nlohmann::json& object, const char* key, N& out, bool required) {
  auto it = object.find(key);
  if (it == object.end()) return !required;
  if (!it->is_number_unsigned()) return false;
  auto value = it->get<std::uint64_t>();
  if (value > std::numeric_limits<N>::max()) return false;
  out = static_cast<N>(value);
  return true;
}

inline bool member_flag(const nlohmann::json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// The member `key` of a reply body that is one JSON object, or the reader's
// error text.
inline platform::Result<nlohmann::json> reply_member(const std::string& body, const char* key) {
  auto value = shell::parse_json_value(body);
  if (!value) return platform::Failure{"The reply is not readable JSON."};
  if (!value->is_object()) return platform::Failure{"The reply is not a JSON object."};
  auto member = value->find(key);
  if (member == value->end()) return platform::Failure{std::string("The reply has no ") + key + " member."};
  return std::move(*member);
}

}  // namespace tl::projects
