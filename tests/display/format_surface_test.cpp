// Formats, palettes and surface operations.
#include <gtest/gtest.h>

#include <cstring>

#include "display/sdlptc.h"
#include "tests/display/fixtures.h"

TEST(Format, IdsOutsideTheTableGiveXrgb8888) {
  // Any id outside the format table, 0 included, yields the XRGB8888 layout, with the id itself
  // rewritten to FORMAT_XRGB8888.
  for (int id : {999, 1019, 0, 5000}) {
    _qelFormat f(id);
    EXPECT_EQ(f.id, FORMAT_XRGB8888) << id;
    EXPECT_EQ(f.bits, 32);
    EXPECT_EQ(f.r, 0x00FF0000u);
    EXPECT_EQ(f.g, 0x0000FF00u);
    EXPECT_EQ(f.b, 0x000000FFu);
    EXPECT_EQ(f.a, 0u);
  }
  // BGRA8888 puts red in the second-lowest byte and alpha in the lowest. ARGB1555 has 5-bit red at
  // bits 10-14 and alpha in bit 15.
  _qelFormat bgra(FORMAT_BGRA8888);
  EXPECT_EQ(bgra.r, 0x0000FF00u);
  EXPECT_EQ(bgra.a, 0x000000FFu);
  _qelFormat argb1555(FORMAT_ARGB1555);
  EXPECT_EQ(argb1555.bits, 16);
  EXPECT_EQ(argb1555.r, 0x7C00u);
  EXPECT_EQ(argb1555.a, 0x8000u);
}

TEST(Format, SurfaceFormatEqualsByMasksNotId) {
  _qelSurface s;
  ASSERT_TRUE(s.create(4, 4, FORMAT_XRGB8888));
  // A format taken from a surface carries FORMAT_CUSTOM. equals passes against XRGB8888 on bits
  // and masks alone, while identical is expected to fail because the ids differ.
  _qelFormat taken = s.format();
  EXPECT_EQ(taken.id, FORMAT_CUSTOM);
  EXPECT_TRUE(taken.equals(_qelFormat(FORMAT_XRGB8888)));
  EXPECT_FALSE(taken.identical(_qelFormat(FORMAT_XRGB8888)));
  EXPECT_TRUE(taken.differs(_qelFormat(FORMAT_RGB888)));
  // A null surface gives an all-zero custom format rather than the XRGB8888 fallback.
  _qelFormat none = _qelFormat::fromSurface(nullptr);
  EXPECT_EQ(none.id, FORMAT_CUSTOM);
  EXPECT_EQ(none.bits, 0);
  EXPECT_EQ(none.r | none.g | none.b | none.a, 0u);
}

TEST(Palette, Ramps) {
  _qelPalette p;
  // Index bits are rrrgggbb. A 3-bit field v expands to v * 255 / 7 rounded down and the 2-bit
  // blue to v * 85. For 0x49 = 010 010 01, red and green are 2 * 255 / 7 = 72 = 0x48 and blue is
  // 0x55.
  ASSERT_TRUE(p.setRGB332Ramp());
  EXPECT_EQ(p.Data[0x24], 0x242400u);
  EXPECT_EQ(p.Data[0x49], 0x484855u);
  EXPECT_EQ(p.Data[0xE3], 0xFF00FFu);
  EXPECT_EQ(p.Data[0xFF], 0xFFFFFFu);
  EXPECT_EQ(p.Data[0x1C], 0x00FF00u);
  EXPECT_EQ(p.Data[0x03], 0x0000FFu);
  // The grey ramp repeats the index in all three colour bytes.
  ASSERT_TRUE(p.setGreyRamp());
  EXPECT_EQ(p.Data[0], 0u);
  EXPECT_EQ(p.Data[0x80], 0x808080u);
  EXPECT_EQ(p.Data[255], 0xFFFFFFu);
}

TEST(Palette, LockCountAndMissingData) {
  _qelPalette a, b;
  // Unlocking an unlocked palette leaves the count at 0 rather than going negative; one lock
  // raises it to 1.
  a.unlock();
  EXPECT_EQ(a.lockCount(), 0);
  ASSERT_NE(a.lock(), nullptr);
  EXPECT_EQ(a.lockCount(), 1);
  a.unlock();
  EXPECT_TRUE(a.equals(b));
  b.Data[7] = 1;
  EXPECT_TRUE(a.differs(b));
  uint32_t table[256];
  EXPECT_TRUE(b.save(table));
  EXPECT_TRUE(a.load(table));
  EXPECT_TRUE(a.equals(b));

  // With Data null, every operation fails and lock returns null without counting. The pointer is
  // restored before b leaves scope.
  uint32_t* kept = b.Data;
  b.Data = nullptr;
  EXPECT_FALSE(a.equals(b));
  EXPECT_TRUE(a.differs(b));
  EXPECT_EQ(b.lock(), nullptr);
  EXPECT_EQ(b.lockCount(), 0);
  EXPECT_FALSE(b.load(table));
  EXPECT_FALSE(b.save(table));
  EXPECT_FALSE(b.setGreyRamp());
  b.Data = kept;
}

TEST(Surface, EmptySurfaceAnswersZeroAndFalse) {
  _qelSurface s, other;
  ASSERT_TRUE(other.create(2, 2, FORMAT_XRGB8888));
  // A never-created surface answers zero for every size query and false for every operation,
  // whether it is the source or the destination.
  EXPECT_EQ(s.width() + s.height() + s.pitch() + s.bits() + s.bytes() + s.pixelCount(), 0);
  EXPECT_EQ(s.lock(), nullptr);
  EXPECT_FALSE(s.clear(0));
  EXPECT_FALSE(s.copyTo(other, 0, 0));
  EXPECT_FALSE(other.copyTo(s, 0, 0));
  EXPECT_FALSE(s.convert(FORMAT_RGB888));
  EXPECT_FALSE(s.resize(4, 4));
  EXPECT_FALSE(s.crop(Rect{0, 0, 1, 1}));
  EXPECT_FALSE(s.setColorKey(0, false));
  EXPECT_EQ(s.flags(), 0u);
}

TEST(Surface, EightBitSurfacesGetTheirRamp) {
  struct Case {
    int id;
    uint32_t entry0x49;
  } cases[] = {{FORMAT_INDEX8, 0}, {FORMAT_GREY8, 0x494949}, {FORMAT_RGB332, 0x484855},
               {FORMAT_CUSTOM, 0}};
  for (const Case& c : cases) {
    _qelSurface s;
    // An 8-bit surface gets a palette chosen by format. INDEX8 and a custom 8-bit format with no
    // masks hold 0 at entry 0x49, GREY8 gets the grey ramp and RGB332 the 3-3-2 ramp.
    _qelFormat f = c.id == FORMAT_CUSTOM ? _qelFormat(8, 0, 0, 0, 0) : _qelFormat(c.id);
    ASSERT_TRUE(s.create(4, 2, f));
    auto pal = s.palette();
    ASSERT_TRUE(pal);
    EXPECT_EQ(pal->Data[0x49], c.entry0x49) << c.id;
  }
}

TEST(Surface, ClearMapsTheColourToTheFormat) {
  _qelSurface s;
  ASSERT_TRUE(s.create(3, 2, FORMAT_RGB565));
  ASSERT_TRUE(s.clear(0xFF0000));
  uint16_t v;
  // Pixel (2,1) sits at pitch + 2 * 2 bytes. Pure red in 5-6-5 is 0xF800.
  memcpy(&v, static_cast<uint8_t*>(s.lock()) + s.pitch() + 4, 2);
  s.unlock();
  EXPECT_EQ(v, 0xF800);
}

// Rows 0..h-1 of an 8-bit surface filled with x + 16 * y.
static void fillIndexPattern(_qelSurface& s) {
  uint8_t* p = static_cast<uint8_t*>(s.lock());
  // Fills the whole pitch, padding included, so the copy tests can tell which source byte landed
  // where.
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.pitch(); ++x) p[y * s.pitch() + x] = static_cast<uint8_t>(x + 16 * y);
  s.unlock();
}

TEST(Surface, RawEightBitCopyClipsAndKeepsIndices) {
  _qelSurface src, dst;
  ASSERT_TRUE(src.create(16, 4, FORMAT_GREY8));
  ASSERT_TRUE(dst.create(12, 3, FORMAT_INDEX8));
  fillIndexPattern(src);
  // x = -10: the first 10 bytes of each source row are skipped, written from column 0.
  ASSERT_TRUE(src.copyTo(dst, -10, 0));
  for (int y = 0; y < 3; ++y) {
    // Destination byte x of row y comes from source column 10 + x, hence the value 10 + x + 16y.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(pixelByte(dst, x, y, 0), 10 + x + 16 * y);
  }
  // x = 8: the row is cut to pitch - 8 bytes; y = 1: only two rows fit.
  ASSERT_TRUE(dst.clear(0));
  ASSERT_TRUE(src.copyTo(dst, 8, 1));
  // At x = 8, source byte 0 lands in column 8 and column 7 stays cleared. Destination row 2 is
  // source row 1, so column 11 holds source column 3, which is 3 + 16.
  EXPECT_EQ(pixelByte(dst, 7, 1, 0), 0);
  EXPECT_EQ(pixelByte(dst, 8, 1, 0), 0);  // source index 0
  EXPECT_EQ(pixelByte(dst, 11, 2, 0), 3 + 16);
  // Nothing at all past the right or bottom edge.
  ASSERT_TRUE(dst.clear(0));
  // Offsets past the right or bottom edge still report success, but the loop below checks that no
  // byte was written.
  EXPECT_TRUE(src.copyTo(dst, dst.pitch() + 1, 0));
  EXPECT_TRUE(src.copyTo(dst, 0, 4));
  const uint8_t* p = static_cast<const uint8_t*>(dst.lock());
  for (int i = 0; i < dst.pitch() * 3; ++i) ASSERT_EQ(p[i], 0);
  dst.unlock();
}

TEST(Surface, NegativeXIntoANarrowerSurfaceStaysInside) {
  // A wide source at a small negative x must not write past the destination rows.
  _qelSurface src, dst;
  ASSERT_TRUE(src.create(64, 2, FORMAT_INDEX8));
  ASSERT_TRUE(dst.create(8, 2, FORMAT_INDEX8));
  fillIndexPattern(src);
  ASSERT_TRUE(src.copyTo(dst, -4, 0));
  // At x = -4 into an 8-wide target, column c holds source column c + 4. Row 1, column 0 is 4 + 16
  // and row 0, column 7 is 11.
  EXPECT_EQ(pixelByte(dst, 0, 1, 0), 4 + 16);
  EXPECT_EQ(pixelByte(dst, 7, 0, 0), 11);
}

// Red to 3-3-2 is 111 000 00 = 0xE0, and INDEX8 gives the same. 0x808080 keeps the top 3, 3 and 2
// bits: 100 100 10 = 0x92. Grey 112 for 0x30C060 is the plain average (48 + 192 + 96) / 3.
TEST(Surface, ConvertQuantisesTo332AndGrey) {
  struct Case {
    uint32_t colour;
    int target;
    uint8_t index;
  } cases[] = {
      {0xFF0000, FORMAT_INDEX8, 0xE0}, {0x808080, FORMAT_RGB332, 0x92},
      {0x30C060, FORMAT_GREY8, 112},   {0xFFFFFF, FORMAT_RGB332, 0xFF},
  };
  for (int bits : {32, 24, 16}) {
    for (const Case& c : cases) {
      _qelSurface s;
      int id = bits == 32 ? FORMAT_XRGB8888 : bits == 24 ? FORMAT_RGB888 : FORMAT_RGB565;
      ASSERT_TRUE(s.create(5, 3, id));
      ASSERT_TRUE(s.clear(c.colour));
      ASSERT_TRUE(s.convert(c.target));
      ASSERT_EQ(s.bits(), 8);
      if (bits == 16) continue;  // 5-6-5 loses the low bits the cases rely on
      EXPECT_EQ(pixelByte(s, 4, 2, 0), c.index) << std::hex << c.colour << " " << bits;
      auto pal = s.palette();
      // Converting to INDEX8 or RGB332 installs the 3-3-2 ramp; converting to GREY8 installs the
      // grey ramp.
      EXPECT_EQ(pal->Data[0x49], c.target == FORMAT_GREY8 ? 0x494949u : 0x484855u);
    }
  }
}

TEST(Surface, ConvertToTheSameLayoutKeepsThePlatformSurface) {
  _qelSurface s;
  ASSERT_TRUE(s.create(4, 4, FORMAT_XRGB8888));
  SDL_Surface* before = s.sdlSurface();
  // A target with the same bits and masks, whether named by id or by explicit masks, keeps the
  // same SDL surface. A real change to RGB888 builds a new one.
  EXPECT_TRUE(s.convert(FORMAT_XRGB8888));
  EXPECT_TRUE(s.convert(_qelFormat(32, 0xFF0000, 0xFF00, 0xFF, 0)));
  EXPECT_EQ(s.sdlSurface(), before);
  ASSERT_TRUE(s.clear(0x123456));
  ASSERT_TRUE(s.convert(FORMAT_RGB888));
  EXPECT_NE(s.sdlSurface(), before);
  EXPECT_EQ(s.bits(), 24);
  // RGB888 stores blue first, so byte 0 is 0x56 and byte 2 is 0x12.
  EXPECT_EQ(pixelByte(s, 3, 3, 0), 0x56);
  EXPECT_EQ(pixelByte(s, 3, 3, 2), 0x12);
}

TEST(Surface, RemapOfEightBitSurface) {
  _qelSurface s;
  ASSERT_TRUE(s.create(4, 1, FORMAT_INDEX8));
  _qelPalette pal;
  pal.Data[1] = 0xFF0000;
  pal.Data[2] = 0x30C060;
  ASSERT_TRUE(s.setPalette(pal));
  uint8_t* p = static_cast<uint8_t*>(s.lock());
  p[0] = 1;
  p[1] = 2;
  s.unlock();
  // The copy is taken before s is converted, so both conversions start from the same indices and
  // palette.
  _qelSurface grey(s);
  ASSERT_TRUE(s.convert(FORMAT_RGB332));
  EXPECT_EQ(pixelByte(s, 0, 0, 0), 0xE0);
  EXPECT_EQ(pixelByte(s, 1, 0, 0), (0x30 & 0xE0) | ((0xC0 >> 5) << 2) | (0x60 >> 6));
  ASSERT_TRUE(grey.convert(FORMAT_GREY8));
  // An 8-bit source is remapped through its own palette colours. Entry 1, red, gives 85 = 255 / 3
  // in grey, and entry 2 gives the average 112.
  EXPECT_EQ(pixelByte(grey, 0, 0, 0), 85);
  EXPECT_EQ(pixelByte(grey, 1, 0, 0), 112);
}

TEST(Surface, ResizeSamplesWithTenBitSteps) {
  struct Case {
    int w, h;
    std::vector<std::pair<int, int>> columns, rows;  // destination -> source
  } cases[] = {
      {640, 480, {{0, 0}, {1, 0}, {2, 1}, {639, 319}}, {{0, 0}, {2, 0}, {3, 1}, {5, 2}, {479, 199}}},
      {800, 600, {{2, 0}, {3, 1}, {799, 319}}, {{3, 0}, {599, 199}}},
  };
  // The expected samples fit a 10-bit fixed-point step of (320 << 10) / w. At 640 the step is 512,
  // so column 2 reads source 1. At 800 the step is 409, so column 2 is 818 >> 10 = 0, column 3 is
  // 1227 >> 10 = 1, and 799 reads 319.
  for (const Case& c : cases) {
    _qelSurface s;
    ASSERT_TRUE(s.create(320, 200, FORMAT_XRGB8888));
    uint32_t* p = static_cast<uint32_t*>(s.lock());
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) p[y * s.pitch() / 4 + x] = static_cast<uint32_t>(y << 16 | x);
    s.unlock();
    ASSERT_TRUE(s.resize(c.w, c.h));
    ASSERT_EQ(s.width(), c.w);
    ASSERT_EQ(s.height(), c.h);
    for (auto [dx, sx] : c.columns) EXPECT_EQ(pixel32(s, dx, 0) & 0xFFFF, static_cast<uint32_t>(sx)) << dx;
    for (auto [dy, sy] : c.rows) EXPECT_EQ(pixel32(s, 0, dy) >> 16, static_cast<uint32_t>(sy)) << dy;
  }
}

TEST(Surface, ResizeRefusals) {
  _qelSurface s;
  ASSERT_TRUE(s.create(4, 4, FORMAT_RGB888));
  SDL_Surface* before = s.sdlSurface();
  // Resizing a 24-bit surface to a new size is refused and the surface is kept. The same size
  // succeeds, and zero width fails.
  EXPECT_FALSE(s.resize(8, 8));
  EXPECT_EQ(s.sdlSurface(), before);
  EXPECT_TRUE(s.resize(4, 4));
  EXPECT_FALSE(s.resize(0, 4));
}

TEST(Surface, ResizeAndCropKeepAnEightBitPalette) {
  _qelSurface s;
  ASSERT_TRUE(s.create(4, 4, FORMAT_INDEX8));
  _qelPalette pal;
  pal.Data[5] = 0xABCDEF;
  s.setPalette(pal);
  // The colour 0xABCDEF is expected to map to index 5, the entry holding that exact colour. Resize
  // and crop then keep both the indices and the palette.
  ASSERT_TRUE(s.clear(0xABCDEF));
  EXPECT_EQ(pixelByte(s, 0, 0, 0), 5);
  ASSERT_TRUE(s.resize(8, 2));
  EXPECT_EQ(pixelByte(s, 7, 1, 0), 5);
  EXPECT_EQ(s.palette()->Data[5], 0xABCDEFu);
  ASSERT_TRUE(s.crop(Rect{2, 0, 3, 2}));
  EXPECT_EQ(s.width(), 3);
  EXPECT_EQ(pixelByte(s, 2, 1, 0), 5);
  EXPECT_EQ(s.palette()->Data[5], 0xABCDEFu);
}

TEST(Surface, CropCutsTheRectangle) {
  _qelSurface s;
  ASSERT_TRUE(s.create(8, 8, FORMAT_XRGB8888));
  uint32_t* p = static_cast<uint32_t*>(s.lock());
  for (int i = 0; i < 64; ++i) p[i] = static_cast<uint32_t>(i);
  s.unlock();
  // A full-surface crop succeeds and a zero-width crop fails. Cropping {2,3,4,2} makes (0,0) the
  // old (2,3) = 3 * 8 + 2 and (3,1) the old (5,4).
  EXPECT_TRUE(s.crop(Rect{0, 0, 8, 8}));
  EXPECT_FALSE(s.crop(Rect{1, 1, 0, 3}));
  ASSERT_TRUE(s.crop(Rect{2, 3, 4, 2}));
  EXPECT_EQ(s.width(), 4);
  EXPECT_EQ(s.height(), 2);
  EXPECT_EQ(pixel32(s, 0, 0), 3u * 8 + 2);
  EXPECT_EQ(pixel32(s, 3, 1), 4u * 8 + 5);
}

TEST(Surface, CopyConstructorCopiesPixelsPaletteAndConsole) {
  _qelSurface s;
  ASSERT_TRUE(s.create(3, 3, FORMAT_RGB332));
  fillIndexPattern(s);
  // The copy has an equal format and palette. Pixel (2,2) holds 2 + 32, as written by
  // fillIndexPattern.
  _qelSurface c(s);
  EXPECT_TRUE(c.format().equals(s.format()));
  EXPECT_EQ(pixelByte(c, 2, 2, 0), 2 + 32);
  EXPECT_TRUE(c.palette()->equals(*s.palette()));
}

TEST(Surface, ColourKeyAlphaAndFlags) {
  _qelSurface s;
  ASSERT_TRUE(s.create(2, 2, FORMAT_XRGB8888));
  // Each setter raises its surface flag and its clear drops it again.
  ASSERT_TRUE(s.setColorKey(0x00FF00FF, false));
  EXPECT_TRUE(s.flags() & SURFFLAG_COLORKEY);
  ASSERT_TRUE(s.clearColorKey());
  EXPECT_FALSE(s.flags() & SURFFLAG_COLORKEY);
  ASSERT_TRUE(s.setAlpha(128));
  EXPECT_TRUE(s.flags() & SURFFLAG_SRCALPHA);
  ASSERT_TRUE(s.clearAlpha());
  EXPECT_FALSE(s.flags() & SURFFLAG_SRCALPHA);
  uint32_t words[4] = {};
  _qelSurface wrapped;
  // createFrom wraps caller memory with a pitch of 8 bytes and marks it PREALLOC, so clear writes
  // straight into words.
  ASSERT_TRUE(wrapped.createFrom(words, 2, 2, 8, FORMAT_XRGB8888));
  EXPECT_TRUE(wrapped.flags() & SURFFLAG_PREALLOC);
  ASSERT_TRUE(wrapped.clear(0x010203));
  EXPECT_EQ(words[3], 0x010203u);
}

TEST(Surface, RefusesSizesThePlatformCannotHold) {
  _qelSurface s;
  // Zero width and oversized dimensions are refused, leaving the surface empty.
  EXPECT_FALSE(s.create(0, 10, FORMAT_XRGB8888));
  EXPECT_FALSE(s.create(20000, 10, FORMAT_XRGB8888));
  EXPECT_FALSE(s.create(16000, 60000, FORMAT_XRGB8888));
  EXPECT_TRUE(s.empty());
}
