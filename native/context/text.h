// Byte-level text helpers of the page origin: request paths (UTF-8 itself is
// read by shell/utf8.h).
#pragma once

#include <string>
#include <string_view>

namespace tl::context {

// Percent-decodes `text` ("%41" → "A"; a "%" without two hexadecimal digits
// stays as it is), then reads the bytes as UTF-8 with replacements.
std::string percent_decode_utf8(std::string_view text);

// The path of an address on the page origin, without scheme, host, query and
// fragment: "tessolume://app/a/b.html?x#y" → "/a/b.html".
std::string url_path(std::string_view url);

bool ends_with(std::string_view text, std::string_view suffix);

}  // namespace tl::context
