#include "platform/bridge_message.h"

#include <vector>

namespace tl::platform {
namespace {

using Json = nlohmann::json;

// Where the parser is: the message object is depth 1, the arguments object
// depth 2, an argument's own array or object depth 3.
constexpr int kArgsDepth = 2;

struct Parsed {
  Json message;
  std::map<std::string, std::string> unreadable;
};

// Parses the message, dropping argument values nested too deep (nlohmann's
// parser and the callback's bookkeeping are iterative, so any depth is
// safe to skip).
std::optional<Parsed> parse_message(std::string_view text) {
  Parsed parsed;
  // The member key open at each depth of the message and of the arguments.
  std::string message_key, argument_key;
  auto callback = [&](int depth, Json::parse_event_t event, Json& value) -> bool {
    if (event == Json::parse_event_t::key) {
      if (depth == 1 && value.is_string()) message_key = value.get<std::string>();
      if (depth == kArgsDepth && value.is_string()) argument_key = value.get<std::string>();
      return true;
    }
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
      // `depth` counts the containers already open around this one.
      const bool in_argument = depth >= kArgsDepth && message_key == "args";
      if (in_argument && static_cast<std::size_t>(depth - kArgsDepth + 1) > kBridgeMaxDepth) {
        parsed.unreadable.emplace(argument_key, kArgumentTooDeep);
        return false;
      }
      // Nothing else of the message may nest that deep either.
      if (!in_argument && static_cast<std::size_t>(depth) > kBridgeMaxDepth) return false;
    }
    return true;
  };
  Json message = Json::parse(text.begin(), text.end(), callback, false);
  if (message.is_discarded()) return std::nullopt;
  parsed.message = std::move(message);
  return parsed;
}

bool hex4(std::string_view text, std::size_t at, unsigned& out) {
  if (at + 4 > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    out = out * 16 + digit;
  }
  return true;
}

// The text with every escaped lone surrogate inside a string replaced by
// the escape `with`; nothing when there was none.
std::optional<std::string> replace_lone_surrogates(std::string_view text, std::string_view with) {
  std::string out;
  bool replaced = false, in_string = false;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    if (text[i + 1] != 'u') {
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    unsigned unit;
    if (!hex4(text, i + 2, unit) || unit < 0xD800 || unit > 0xDFFF) {
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    unsigned low;
    if (unit <= 0xDBFF && i + 12 <= text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
        hex4(text, i + 8, low) && low >= 0xDC00 && low <= 0xDFFF) {
      out.append(text.substr(i, 12));  // a whole pair
      i += 11;
      continue;
    }
    out.append(with);
    replaced = true;
    i += 5;
  }
  if (!replaced) return std::nullopt;
  return out;
}

}  // namespace

std::optional<BridgeMessage> read_bridge_message(std::string_view text) {
  auto parsed = parse_message(text);
  std::map<std::string, std::string> lone;
  if (!parsed) {
    // Read it twice with the lone surrogates replaced by two different
    // characters: the arguments whose values differ between the two held one.
    auto first = replace_lone_surrogates(text, "\\ufffd");
    auto second = replace_lone_surrogates(text, "\\ufffe");
    if (!first || !second) return std::nullopt;
    parsed = parse_message(*first);
    auto other = parse_message(*second);
    if (!parsed || !other) return std::nullopt;
    const Json& a = parsed->message;
    const Json& b = other->message;
    if (a.is_object() && b.is_object()) {
      auto args_a = a.find("args");
      auto args_b = b.find("args");
      if (args_a != a.end() && args_b != b.end() && args_a->is_object() && args_b->is_object()) {
        for (auto it = args_a->begin(); it != args_a->end(); ++it) {
          auto match = args_b->find(it.key());
          if (match == args_b->end() || *match != *it) lone.emplace(it.key(), kArgumentLoneSurrogate);
        }
      }
    }
  }
  Json& message = parsed->message;
  if (!message.is_object()) return std::nullopt;
  auto token = message.find("token");
  if (token == message.end() || !token->is_string()) return std::nullopt;
  BridgeMessage out;
  out.token = token->get<std::string>();
  auto name = message.find("name");
  if (name != message.end() && name->is_string()) out.name = name->get<std::string>();
  auto args = message.find("args");
  if (args != message.end() && !args->is_null()) out.args = std::move(*args);
  else out.args = Json::object();
  out.unreadable = std::move(parsed->unreadable);
  for (auto& [key, detail] : lone) {
    out.unreadable.emplace(key, detail);
    if (out.args.is_object()) out.args.erase(key);
  }
  for (auto& [key, detail] : out.unreadable)
    if (out.args.is_object()) out.args.erase(key);
  return out;
}

}  // namespace tl::platform
