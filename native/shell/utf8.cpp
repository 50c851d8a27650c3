/*
 * Decodes UTF-8 one scalar at a time; repair and validation both loop over that decoder, so they
 * agree on what is ill-formed. Callers must keep the position below the size, because the lead
 * byte is read without a check.
 */
#include "shell/utf8.h"

namespace tl::shell {

std::optional<char32_t> next_utf8_scalar(std::string_view bytes, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  // Bounds for the next continuation byte, narrowed just for the first one: E0 and F0 raise the
  // lower bound against overlong forms, ED lowers the upper one against surrogates, F4 against
  // values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++pos;
    return std::nullopt;
  }
  // The first byte that does not continue the sequence ends the ill-formed
  // subpart and is read again as the start of the next one.
  std::size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    if (i >= bytes.size() || byte(i) < low || byte(i) > high) {
      pos = i;
      return std::nullopt;
    }
    low = 0x80;
    high = 0xBF;
    // Each continuation byte adds six bits: C3 A9 starts at 3 and gives 3 * 64 + 41 = 233, U+00E9.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  return value;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    if (next_utf8_scalar(bytes, pos))
      out.append(bytes.substr(start, pos - start));
    else
      out += "\xEF\xBF\xBD";
  }
  return out;
}

bool valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();)
    if (!next_utf8_scalar(bytes, pos)) return false;
  return true;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace tl::shell
