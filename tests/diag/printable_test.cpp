// Echoed text: control characters and broken UTF-8 escaped, everything else as it was.
#include "diag/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(Printable, EscapesControlsAndKeepsText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"tex\\layer0.tga", "tex\\layer0.tga"},          // backslashes of member names stay
      {"a b~!'\"", "a b~!'\""},                        // printable ASCII as is
      {"1\n2\t3\r", "1\\n2\\t3\\r"},                   // the three named ones
      {"\x1b[2J\x07\x7f\x01", "\\x1B[2J\\x07\\x7F\\x01"},  // ESC, BEL, DEL, SOH
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},  // é € 🎵
      {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},               // U+009B, the one-byte CSI of C1
      {"\xc2\xa0", "\xc2\xa0"},                        // U+00A0 is text
      {"\xff\xfe", "\\xFF\\xFE"},                      // never valid UTF-8
      {"\xc3", "\\xC3"},                               // a sequence cut by the end
      {"\xc0\xaf", "\\xC0\\xAF"},                      // overlong '/'
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},             // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},    // above U+10FFFF
      {"\xe2\x82", "\\xE2\\x82"},                      // three-byte lead, one continuation
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.out;
  EXPECT_EQ(printable(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(printable(std::string("x\ny")), "x\\ny");
}

}  // namespace
