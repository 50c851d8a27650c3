#include "platform/base64.h"

#include <sodium.h>

namespace tl::platform {

namespace {

// The value of each byte in the standard alphabet; 64 for every other byte.
struct Base64Values {
  unsigned char of[256];
  constexpr Base64Values() : of() {
    for (auto& v : of) v = 64;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char i = 0; i < 64; ++i) of[static_cast<unsigned char>(alphabet[i])] = i;
  }
};
constexpr Base64Values kBase64;

}  // namespace

// Our own decoder: libsodium's accepts some bytes outside the alphabet
// (non-ASCII ones among them) as if they were letters of it.
std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.resize(text.size() / 4 * 3 - padding);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    unsigned v[4];
    for (std::size_t k = 0; k < 4; ++k) {
      if (last && k >= 4 - padding) {
        v[k] = 0;
        continue;
      }
      v[k] = kBase64.of[in[i + k]];
      if (v[k] == 64) return std::nullopt;
    }
    const unsigned group = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
    bytes[out++] = static_cast<char>(group >> 16);
    if (last && padding == 2) {
      if (group & 0xFFFF) return std::nullopt;  // bits beyond the last byte
      break;
    }
    bytes[out++] = static_cast<char>(group >> 8 & 0xFF);
    if (last && padding == 1) {
      if (group & 0xFF) return std::nullopt;
      break;
    }
    bytes[out++] = static_cast<char>(group & 0xFF);
  }
  return bytes;
}

std::string encode_base64(std::string_view bytes) {
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), size, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(size - 1);  // the terminating NUL
  return text;
}

}  // namespace tl::platform
