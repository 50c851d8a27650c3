// Reading one message of the page bridge: the JSON text that the page shim
// posts ({"token", "name", "args"}), read so that no page can hand the
// native side a value it cannot handle.
//
// - Argument values nested deeper than kBridgeMaxDepth arrays and objects are
//   left out of `args` and their keys listed in `unreadable`, so that the
//   command decoding refuses them with the argument error instead of the
//   whole call failing or a deep value reaching code that recurses over it.
// - Strings holding a lone UTF-16 surrogate (which JSON.stringify writes as
//   an escape and which no UTF-8 text can hold) make their argument
//   unreadable the same way.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tl::platform {

// The deepest nesting of one argument value (its own array or object is
// level 1).
inline constexpr std::size_t kBridgeMaxDepth = 512;

// Why an argument could not be read; the detail of its argument error.
inline constexpr const char* kArgumentTooDeep = "invalid value: nesting deeper than 512 levels";
inline constexpr const char* kArgumentLoneSurrogate =
    "invalid value: a string holding a lone surrogate";

struct BridgeMessage {
  std::string token;
  std::string name;            // empty when missing or not a string
  nlohmann::json args;         // the arguments object, {} when missing or null
  std::map<std::string, std::string> unreadable;  // argument key -> detail
};

// Nothing when the text is not a JSON object carrying a string `token`.
std::optional<BridgeMessage> read_bridge_message(std::string_view text);

}  // namespace tl::platform
