// Byte-level text helpers of the page origin: request paths and UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tl::context {

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one per
// maximal ill-formed subpart (as browsers decode).
std::string utf8_with_replacements(std::string_view bytes);

// Percent-decodes `text` ("%41" → "A"; a "%" without two hexadecimal digits
// stays as it is), then reads the bytes as UTF-8 with replacements.
std::string percent_decode_utf8(std::string_view text);

// The path of an address on the page origin, without scheme, host, query and
// fragment: "tessolume://app/a/b.html?x#y" → "/a/b.html".
std::string url_path(std::string_view url);

bool ends_with(std::string_view text, std::string_view suffix);

}  // namespace tl::context
