#include "src/parts/animation.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Animation, BitLayoutOfAFrame) {
  std::vector<uint8_t> frame(kAnimFrameBytes, 0);
  // Word 0 bit 0 -> pixel 0; word 0 bit 31 -> pixel 31; word 10 bit 1 -> pixel (1, 1); last bit.
  frame[0] = 0x01;
  frame[3] = 0x80;
  frame[40] = 0x02;
  frame[7999] = 0x80;
  const int pitch = 1300;  // rows are addressed through the pitch
  std::vector<uint32_t> out(pitch / 4 * 200, 0xDEAD);
  expandAnimationFrame(frame.data(), out.data(), pitch, 0x111111, 0x222222);
  auto px = [&](int x, int y) { return out[y * (pitch / 4) + x]; };
  EXPECT_EQ(px(0, 0), 0x222222u);
  EXPECT_EQ(px(1, 0), 0x111111u);
  EXPECT_EQ(px(31, 0), 0x222222u);
  EXPECT_EQ(px(32, 0), 0x111111u);
  EXPECT_EQ(px(1, 1), 0x222222u);
  EXPECT_EQ(px(0, 1), 0x111111u);
  EXPECT_EQ(px(319, 199), 0x222222u);
  int fg = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) fg += px(x, y) == 0x222222u;
  EXPECT_EQ(fg, 4);
  EXPECT_EQ(out[320], 0xDEADu);  // the pitch padding is left alone
}
