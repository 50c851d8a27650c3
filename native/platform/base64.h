// Standard Base64 (RFC 4648 alphabet, "=" padding): a strict decoder of our
// own, the encoder on libsodium.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tl::platform {

// The decoded bytes; nothing when the text is not standard Base64 with padding.
std::optional<std::string> decode_base64(std::string_view text);

// `bytes` in standard Base64 with padding.
std::string encode_base64(std::string_view bytes);

}  // namespace tl::platform
