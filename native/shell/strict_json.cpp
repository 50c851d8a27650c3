/*
 * Parses JSON through SAX events so that nesting depth and repeated names can be checked while the
 * text is read. Builder assembles a document, Checker only validates, and parse_into runs either
 * one and turns failures into false. StrictObject keeps the top-level object together with the
 * names it repeated, and its readers throw StrictReadError when the requested member breaks a
 * rule. A repeated name therefore fails only when that member is asked for, not during parsing.
 */
#include "shell/strict_json.h"

#include <vector>

namespace tl::shell {
namespace {

using Json = nlohmann::json;

// Builds the document from SAX events, counting nesting and noting the names
// that the top-level object gives more than once (or, refusing repeats,
// stopping at the first name any object gives twice).
class Builder {
 public:
  // A max_depth of 0 selects kMaxJsonDepth, and a larger value is lowered to it, so callers can
  // tighten the limit but not raise it.
  Builder(std::size_t max_depth, Repeats repeats)
      : max_depth_(max_depth == 0 || max_depth > kMaxJsonDepth ? kMaxJsonDepth : max_depth),
        repeats_(repeats) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return add(Json(v)); }
  bool string(std::string& v) { return add(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    // A member's value is placed as soon as it is read, so the open object
    // already holds every name it has given.
    if (stack_.back()->contains(name)) {
      if (repeats_ == Repeats::refuse) return false;
      // A stack of one means that only the outermost container is open. In
      // {"a":1,"b":{"c":1,"c":2},"a":3} just "a" is noted.
      if (stack_.size() == 1) repeated.insert(name);
    }
    // One pending name is enough: place uses it for the member's value, a nested container
    // included, before any inner name arrives.
    key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  Json root;
  std::set<std::string> repeated;

 private:
  // Stores the value in the innermost open container and returns its address there. The addresses
  // on stack_ stay valid because a parent receives its next element, which may reallocate an
  // array, only after the open child has been closed and popped.
  Json* place(Json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // For a repeated name this finds the existing member and overwrites it, so the last value
    // wins.
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  // The container is counted before the test, and scalars are not counted. With a limit of 2,
  // [[1]] passes and [[[1]]] stops the parse at its third bracket.
  bool open(Json container) {
    stack_.push_back(place(std::move(container)));
    return stack_.size() <= max_depth_;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  Repeats repeats_;
  std::vector<Json*> stack_;
  std::string key_;
};

// Checks the same rules as Builder and keeps nothing.
class Checker {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return ++depth_ <= kMaxJsonDepth; }
  bool start_array(std::size_t) { return ++depth_ <= kMaxJsonDepth; }
  bool end_object() { return --depth_, true; }
  bool end_array() { return --depth_, true; }
  // Repeated names pass, as they do in a Builder that keeps the last value.
  bool key(std::string&) { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  std::size_t depth_ = 0;
};

template <typename Sax>
bool parse_into(std::string_view text, Sax& builder) {
  try {
    // The final argument demands the end of input after the value, so "{} x" is refused. A handler
    // that returns false stops the parse and makes the result false.
    return Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true);
  } catch (const Json::exception&) {
    return false;
  }
}

}  // namespace

// An empty optional means failure; the text "null" succeeds and gives an optional that holds a
// JSON null.
std::optional<nlohmann::json> parse_json_value(std::string_view text, std::size_t max_depth,
                                               Repeats repeats) {
  Builder builder(max_depth, repeats);
  if (!parse_into(text, builder)) return std::nullopt;
  return std::move(builder.root);
}

bool is_json_value(std::string_view text) {
  Checker checker;
  return parse_into(text, checker);
}

std::optional<StrictObject> StrictObject::parse(std::string_view text) {
  Builder builder(0, Repeats::keep_last);
  if (!parse_into(text, builder) || !builder.root.is_object()) return std::nullopt;
  StrictObject object;
  object.members_ = std::move(builder.root);
  object.repeated_ = std::move(builder.repeated);
  return object;
}

// The repeat check comes first, so a repeated member throws even when it is optional. The returned
// pointer refers into members_ and must not outlive this object.
const nlohmann::json* StrictObject::once(const std::string& key, bool required) const {
  if (repeated_.count(key)) throw StrictReadError("member given twice: " + key);
  auto it = members_.find(key);
  if (it == members_.end()) {
    if (required) throw StrictReadError("member missing: " + key);
    return nullptr;
  }
  return &*it;
}

std::string StrictObject::text(const std::string& key) const {
  const Json* v = once(key, true);
  if (!v->is_string()) throw StrictReadError("member is not a string: " + key);
  return v->get<std::string>();
}

bool StrictObject::boolean(const std::string& key) const {
  const Json* v = once(key, true);
  if (!v->is_boolean()) throw StrictReadError("member is not a boolean: " + key);
  return v->get<bool>();
}

// The fallback applies only to an absent member; an explicit null is not a string and throws.
std::string StrictObject::optional_text(const std::string& key, const std::string& fallback) const {
  const Json* v = once(key, false);
  if (!v) return fallback;
  if (!v->is_string()) throw StrictReadError("member is not a string: " + key);
  return v->get<std::string>();
}

// An empty result means the member is absent, which keeps that case distinct from a stored false.
std::optional<bool> StrictObject::optional_boolean(const std::string& key) const {
  const Json* v = once(key, false);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) throw StrictReadError("member is not a boolean: " + key);
  return v->get<bool>();
}

// Accepts every type except null. The reference points into this object, so copy the value if it
// must live longer.
const nlohmann::json& StrictObject::value(const std::string& key) const {
  const Json* v = once(key, true);
  if (v->is_null()) throw StrictReadError("member is null: " + key);
  return *v;
}

}  // namespace tl::shell
