// A strict JSON reader for whole documents: one value, white space around it
// allowed, nothing after it, and no object at any depth that names a member
// twice. (shell/strict_json.h reads single records.)
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tl::engine {

std::optional<nlohmann::json> parse_strict_json(std::string_view text);

}  // namespace tl::engine
