#include "engine/strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace tl::engine {
namespace {

using Json = nlohmann::json;

// Builds the document like the library's own reader, but stops at the first
// member name given twice in one object.
class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  Json root;

  bool null() override { return add(nullptr) != nullptr; }
  bool boolean(bool v) override { return add(v) != nullptr; }
  bool number_integer(number_integer_t v) override { return add(v) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return add(v) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return add(v) != nullptr; }
  bool string(string_t& v) override { return add(v) != nullptr; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    open_.push_back(add(Json::object()));
    names_.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    if (!names_.back().insert(name).second) return false;
    pending_ = name;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    open_.push_back(add(Json::array()));
    names_.emplace_back();
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool close() {
    open_.pop_back();
    names_.pop_back();
    return true;
  }

  // Places a value in the innermost open container (or as the document).
  // Earlier siblings may move when an array grows, but only open containers
  // are pointed to, and nothing is added beside a container while it is open.
  Json* add(Json value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_object()) {
      Json& slot = parent[pending_];
      slot = std::move(value);
      return &slot;
    }
    parent.push_back(std::move(value));
    return &parent.back();
  }

  std::vector<Json*> open_;
  std::vector<std::set<std::string>> names_;
  std::string pending_;
};

}  // namespace

std::optional<nlohmann::json> parse_strict_json(std::string_view text) {
  StrictBuilder builder;
  if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true)) return std::nullopt;
  return std::move(builder.root);
}

}  // namespace tl::engine
