/*
 * Walks a proposed name one code point at a time and puts a dash in place of each one that kept
 * refuses.
 */
#include "shell/suggested_name.h"

#include "shell/utf8.h"

namespace tl::shell {
namespace {

bool kept(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

}  // namespace

std::string sanitize_suggested_name(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    auto scalar = next_utf8_scalar(name, pos);
    // An ill-formed sequence gives no scalar and takes the dash.
    out += scalar && kept(*scalar) ? static_cast<char>(*scalar) : '-';
  }
  return out;
}

}  // namespace tl::shell
