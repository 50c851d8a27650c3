// UTF-8 at the byte level, for text that comes from outside (files, paths,
// processes, requests) and must be read, checked or repaired; and the ASCII
// letter case of such text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tl::shell {

// The Unicode scalar of `bytes` at `pos` (below its size), advancing `pos`;
// nothing for an ill-formed sequence, of which the maximal ill-formed subpart
// (the longest valid beginning, at least one byte) is skipped, so each one
// counts once.
std::optional<char32_t> next_utf8_scalar(std::string_view bytes, std::size_t& pos);

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one per
// maximal ill-formed subpart (as browsers decode).
std::string utf8_lossy(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool valid_utf8(std::string_view bytes);

// `text` with the ASCII letters A-Z lower-cased and every other byte as it is.
std::string ascii_lowercase(std::string_view text);

}  // namespace tl::shell
