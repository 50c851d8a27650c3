// The file-name cleaner for names proposed in save dialogs.
#pragma once

#include <string>

namespace tl::shell {

// `name` with every character that is not an ASCII letter, digit, ".", "-"
// or "_" replaced by one "-": a character is one code point of UTF-8 text
// (an ill-formed sequence counts as one character).
std::string sanitize_suggested_name(const std::string& name);

}  // namespace tl::shell
