#include "shell/utf8.h"

#include <gtest/gtest.h>

namespace tl::shell {
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8Test, IllFormedSequencesBecomeOneReplacementPerMaximalSubpart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + kFFFD + "b"},
      {"\xE2\x82", kFFFD},                          // truncated three-byte sequence
      {"\xE2\x82" "A", kFFFD + "A"},                // cut short by an ASCII byte
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},      // a surrogate is never valid
      {"\xC0\xAF", kFFFD + kFFFD},                  // overlong form
      {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},  // above U+10FFFF
      {"\x80\x80", kFFFD + kFFFD},                  // lone continuation bytes
      {"\xE2\x82\xC3\xA9", kFFFD + "\xC3\xA9"},     // the next lead byte starts afresh
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

}  // namespace
}  // namespace tl::shell
