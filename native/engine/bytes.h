// Byte helpers of the engine commands: standard Base64 from pages and
// SHA-256 keys in lower-case hexadecimal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tl::engine {

// Standard Base64 (RFC 4648 alphabet, "=" padding required, nothing else
// allowed: no white space, no byte outside the alphabet, no bits set past
// the last byte) decoded; nothing when the text is not that.
std::optional<std::string> decode_base64(std::string_view text);

// `bytes` in standard Base64 with padding.
std::string encode_base64(std::string_view bytes);

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace tl::engine
