/*
 * Checks the built-in overlay pictures against a table of their sizes, opaque pixel counts and
 * tone counts, then draws pictures into 320-wide frames and checks that only their opaque pixels
 * change.
 */
#include "src/toolkit/overlays.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Expect {
  OverlayId id;
  int width, height, pixels, colours;
};

const Expect kTable[] = {
    {OVERLAY_RINGS, 126, 133, 2867, 31},    {OVERLAY_READOUT_A, 240, 19, 969, 31},
    {OVERLAY_READOUT_B, 245, 19, 1156, 31}, {OVERLAY_EMBLEM_A, 99, 100, 4671, 15},
    {OVERLAY_EMBLEM_B, 96, 100, 5479, 15},  {OVERLAY_EMBLEM_C, 95, 100, 4620, 15},
    {OVERLAY_EMBLEM_D, 98, 100, 5477, 15},  {OVERLAY_WORD_A, 32, 24, 384, 7},
    {OVERLAY_WORD_B, 55, 19, 578, 7},       {OVERLAY_WORD_C, 77, 24, 817, 7},
    {OVERLAY_WORD_D, 33, 16, 306, 7},
};

TEST(Overlays, SizesCountsAndColours) {
  for (const Expect& e : kTable) {
    const OverlayImage& img = overlayImage(e.id);
    SCOPED_TRACE(e.id);
    EXPECT_EQ(img.width, e.width);
    EXPECT_EQ(img.height, e.height);
    ASSERT_EQ(static_cast<int>(img.pixels.size()), e.pixels);
    std::set<uint32_t> colours, places;
    int maxCol = -1, minRow = 1000, maxRow = -1;
    for (const OverlayPixel& p : img.pixels) {
      // Offsets are positions in a 320-pixel-wide frame, so offset 645 is row 2, column 5, and
      // each must fall inside the picture's box.
      int r = p.offset / 320, c = p.offset % 320;
      EXPECT_LT(c, e.width);
      EXPECT_LT(r, e.height);
      maxCol = std::max(maxCol, c);
      minRow = std::min(minRow, r);
      maxRow = std::max(maxRow, r);
      EXPECT_EQ(p.colour >> 24, 0u);
      // Nothing darker than 0x080808 in any channel sum: black means transparent.
      EXPECT_GE((p.colour >> 16 & 255) + (p.colour >> 8 & 255) + (p.colour & 255), 24u);
      colours.insert(p.colour);
      EXPECT_TRUE(places.insert(p.offset).second) << "pixel stored twice";
    }
    // Width is the rightmost used column plus one, so no picture has an empty right edge.
    EXPECT_EQ(maxCol + 1, e.width);
    // Each picture spreads over its whole tone table: every tone used, nothing else.
    EXPECT_EQ(static_cast<int>(img.tones.size()), e.colours);
    EXPECT_EQ(colours, std::set<uint32_t>(img.tones.begin(), img.tones.end()));
    // Pictures 100 rows high and narrower than 100, the emblems in the table, leave rows 0 to 3
    // and row 99 empty.
    if (e.height == 100 && e.width < 100) {
      EXPECT_GE(minRow, 4);
      EXPECT_LE(maxRow, 98);
    }
  }
}

TEST(Overlays, DrawWritesExactlyTheOpaquePixels) {
  std::vector<uint32_t> frame(320 * 200, 0);
  drawOverlay(OVERLAY_WORD_D, frame.data(), 0, 0);
  int written = 0;
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 320; ++c)
      if (frame[r * 320 + c]) {
        ++written;
        EXPECT_LT(c, 33);
        EXPECT_LT(r, 16);
      }
  // WORD_D has 306 stored pixels, so every one of them writes a nonzero colour and nothing else is
  // written.
  EXPECT_EQ(written, 306);

  // Elsewhere, including black holes inside the bounding box, the frame keeps its pixels.
  std::vector<uint32_t> base(320 * 200);
  // Every frame pixel starts with its own value, so a stray write shows unless it happens to
  // repeat that value.
  for (size_t i = 0; i < base.size(); ++i) base[i] = 0x00123456u + static_cast<uint32_t>(i);
  std::vector<uint32_t> drawn = base;
  drawOverlay(OVERLAY_EMBLEM_D, drawn.data(), 10, 90);
  std::set<uint32_t> opaque;
  // Stored offsets shift by the draw position, y 90 and x 10: offset 0 lands at 90 * 320 + 10 =
  // 28810.
  for (const OverlayPixel& p : overlayImage(OVERLAY_EMBLEM_D).pixels) opaque.insert(p.offset + 90 * 320 + 10);
  for (size_t i = 0; i < base.size(); ++i) {
    if (!opaque.count(static_cast<uint32_t>(i))) {
      ASSERT_EQ(drawn[i], base[i]) << i;
    }
  }
}

}  // namespace
