/*
 * Checks the two text steps that turn a request address into a path, cutting out the path and
 * decoding its percent escapes, each with a table of inputs and exact outputs.
 */
#include "context/text.h"

#include <gtest/gtest.h>

namespace {

using tl::context::percent_decode_utf8;
using tl::context::url_path;

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8Test, PercentDecodingReadsTheBytesAsUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/a%20b.html", "/a b.html"},
      {"%41%62", "Ab"},
      {"%E2%82%AC", "\xE2\x82\xAC"},
      {"%e2%82%ac", "\xE2\x82\xAC"},
      {"/%FF", "/" + kFFFD},
      {"/%C3", "/" + kFFFD},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%2F", "/"},
  };
  // Malformed escapes such as "%4" stay as written, while well-formed ones that give invalid
  // UTF-8, such as a lone "%C3", become the replacement character.
  for (const auto& c : cases) EXPECT_EQ(percent_decode_utf8(c.in), c.out) << c.in;
}

TEST(UrlPathTest, KeepsOnlyThePath) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"tessolume://app/editor.html?desktop_local=1", "/editor.html"},
      {"tessolume://app/account.html#backup", "/account.html"},
      {"tessolume://app/", "/"},
      {"tessolume://app", ""},
      {"tessolume://app?x=1", ""},
      {"tessolume://app/assets/vantorin/runtime.js", "/assets/vantorin/runtime.js"},
      {"/projects?x#y", "/projects"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_path(c.in), c.out) << c.in;
}

}  // namespace
