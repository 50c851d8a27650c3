/*
 * Draws bytes from the kernel through getrandom and shapes them into hex text or a 64-bit integer,
 * while UUID text goes through libuuid. Both shaping functions build on random_bytes, so its
 * exception reaches their callers too.
 */
#include "platform/random.h"

#include <sys/random.h>
#include <uuid/uuid.h>

#include <cctype>
#include <stdexcept>

namespace tl::platform {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    // One call may return fewer bytes than asked for, so the loop continues after the part already
    // filled.
    ssize_t n = getrandom(out.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("The system's random source failed.");
    }
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

std::string random_hex(std::size_t bytes) {
  static const char* digits = "0123456789abcdef";
  std::string raw = random_bytes(bytes), out;
  out.reserve(bytes * 2);
  // The unsigned type keeps the index within 0 to 15: byte 0xAF gives 10 and 15, hence "af".
  for (unsigned char c : raw) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::uint64_t random_u64() {
  std::string raw = random_bytes(8);
  std::uint64_t v = 0;
  for (unsigned char c : raw) v = (v << 8) | c;
  return v;
}

std::string new_uuid_v4() {
  uuid_t id;
  uuid_generate_random(id);
  // 36 characters and the terminating NUL.
  char text[37];
  uuid_unparse_lower(id, text);
  return text;
}

std::optional<std::string> parse_uuid(const std::string& text) {
  // The length and per-position checks run first, so an embedded NUL is refused before uuid_parse
  // sees a C string.
  if (text.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
      return std::nullopt;
  }
  uuid_t id;
  if (uuid_parse(text.c_str(), id) != 0) return std::nullopt;
  char out[37];
  uuid_unparse_lower(id, out);
  return std::string(out);
}

}  // namespace tl::platform
