// Random bytes from the operating system and UUID v4 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tl::platform {

// `count` random bytes from the operating system's source.
std::string random_bytes(std::size_t count);
// 2 * `bytes` lower-case hexadecimal digits of random data.
std::string random_hex(std::size_t bytes);
std::uint64_t random_u64();

// A new random UUID v4 in lower-case hyphenated form.
std::string new_uuid_v4();
// The canonical lower-case form of a UUID given as 36 characters in the
// hyphenated form (either case), or nothing when the text is not one.
std::optional<std::string> parse_uuid(const std::string& text);

}  // namespace tl::platform
