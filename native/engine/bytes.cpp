/*
 * Gives the engine commands their Base64 and SHA-256 helpers by passing the work on to the
 * platform layer, OpenSSL and the shell.
 */
#include "engine/bytes.h"

#include <openssl/evp.h>

#include "platform/base64.h"
#include "shell/keychain.h"

namespace tl::engine {

std::optional<std::string> decode_base64(std::string_view text) {
  return platform::decode_base64(text);
}

std::string encode_base64(std::string_view bytes) { return platform::encode_base64(bytes); }

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // OpenSSL sets `length` to 32 for SHA-256, so only that part of the larger buffer becomes the 64
  // digits.
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return shell::lowercase_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace tl::engine
