// Strict JSON reading, shared by every record whose reader must refuse what a
// lenient parser would let through.
//
// nlohmann's own parser keeps the last of two members with one name and says
// nothing; the readers of the keychain record, the service's replies and
// other records must instead treat a repeated member as unreadable. This file
// parses through nlohmann's SAX interface and keeps what they need.
//
// Reading a record (the usual case):
//
//   struct Reply { std::string name; std::string role; };
//   std::optional<Reply> read_reply(std::string_view text) {
//     return read_strict_object<Reply>(text, [](const StrictObject& o) {
//       return Reply{o.text("name"), o.optional_text("role", "")};
//     });
//   }
//
// The text must be one JSON object, optionally surrounded by JSON white space
// (space, tab, line feed, carriage return), with nothing after it. Members may
// come in any order and members the record does not ask for are ignored
// (their values must still be valid JSON), and nothing nests deeper than
// kMaxJsonDepth. A member the record asks for is
// unreadable when it is given twice, or its value has another JSON type (null
// included). Every accessor throws StrictReadError on such a member; the
// read_strict_object wrapper turns that into nothing. Nothing of the parser's
// own error text reaches the caller: a record is readable or it is not.
//
// Other uses:
//   parse_json_value(text, max_depth)  one JSON value of any kind, nothing
//                                      after it, nesting at most max_depth
//                                      (never above kMaxJsonDepth); of a
//                                      repeated member the last value stays.
//   parse_json_value(text, max_depth, Repeats::refuse)
//                                      the same, but a whole document is
//                                      refused when any object in it, at any
//                                      depth, names a member twice; for
//                                      records read with the plain
//                                      nlohmann accessors (null members
//                                      stay readable there).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tl::shell {

// A member asked for is missing, repeated or of the wrong type.
struct StrictReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What parse_json_value does with a member name given twice in one object.
enum class Repeats {
  keep_last,  // the later value stays
  refuse,     // the whole text is unreadable, at any depth
};

// No JSON read or written by the application nests deeper than this many
// arrays and objects: deeper text is unreadable, so no value that would
// exhaust the stack when copied, compared or printed ever exists.
inline constexpr std::size_t kMaxJsonDepth = 512;

// One JSON value: white space may surround it, nothing else may follow it,
// strings must be valid UTF-8, and nesting deeper than `max_depth` arrays and
// objects is refused (0, and anything above kMaxJsonDepth, means
// kMaxJsonDepth). A member given twice is
// handled as `repeats` says. Integers within the 64-bit ranges stay integers,
// other numbers become doubles. Nothing when the text is not such a value.
std::optional<nlohmann::json> parse_json_value(std::string_view text, std::size_t max_depth = 0,
                                               Repeats repeats = Repeats::keep_last);

// Whether `text` is one JSON value as parse_json_value reads it (the depth
// limit kMaxJsonDepth), without building it.
bool is_json_value(std::string_view text);

// A parsed JSON object whose member names are known to be given once or
// more; see the file comment.
class StrictObject {
 public:
  // One JSON object (anything else, or text after it: nothing).
  static std::optional<StrictObject> parse(std::string_view text);

  // Required members: present exactly once with the type named.
  std::string text(const std::string& key) const;
  bool boolean(const std::string& key) const;
  // Optional members: absent gives the fallback; present must be given once
  // with the type named (null is not absent).
  std::string optional_text(const std::string& key, const std::string& fallback) const;
  std::optional<bool> optional_boolean(const std::string& key) const;
  // A member of any type but null, present exactly once.
  const nlohmann::json& value(const std::string& key) const;

  bool has(const std::string& key) const { return members_.contains(key); }
  const nlohmann::json& json() const { return members_; }

 private:
  const nlohmann::json* once(const std::string& key, bool required) const;
  nlohmann::json members_;
  std::set<std::string> repeated_;
};

// Reads `text` as a StrictObject and builds a record from it; nothing when
// the text is not one object or `build` throws StrictReadError.
template <typename T>
std::optional<T> read_strict_object(std::string_view text,
                                    const std::function<T(const StrictObject&)>& build) {
  auto object = StrictObject::parse(text);
  if (!object) return std::nullopt;
  try {
    return build(*object);
  } catch (const StrictReadError&) {
    return std::nullopt;
  }
}

}  // namespace tl::shell
