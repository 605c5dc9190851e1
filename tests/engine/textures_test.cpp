// Engine textures: strip order, shade levels, the loaders over a small archive of TGA images
// written by the test, their failure messages, palette expansion and the frame blend.
#include "engine/textures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cfl/cfl.h"
#include "cfl/cflrh.h"
#include "diag/hrmemio.h"
#include "files/archive.h"

namespace {

// An uncompressed TGA, rows stored top first. depth 8 writes a 24-bit colour map of `palette`.
std::vector<uint8_t> tga(int width, int height, int depth, const std::vector<uint32_t>& pixels,
                         const std::vector<uint32_t>& palette = {}) {
  // The 18-byte TGA header starts zeroed, so the ID length and colour-map start stay 0. Byte 1 is
  // the colour-map type and byte 2 the image type: 1 means uncompressed colour-mapped and 2 means
  // uncompressed true colour.
  std::vector<uint8_t> f(18, 0);
  const bool mapped = depth == 8;
  f[1] = mapped ? 1 : 0;
  f[2] = mapped ? 1 : 2;
  if (mapped) {
    // The colour-map length is little-endian in bytes 5–6, so 256 entries give f[5] = 0 and f[6] =
    // 1. Byte 7 is the entry size in bits.
    f[5] = static_cast<uint8_t>(palette.size() & 0xFF);
    f[6] = static_cast<uint8_t>(palette.size() >> 8);
    f[7] = 24;
  }
  // Width and height are little-endian, and byte 16 is the bits per pixel. Descriptor 0x20 sets
  // the top-left origin bit, so the pixel loop below can write rows top first.
  f[12] = static_cast<uint8_t>(width & 0xFF);
  f[13] = static_cast<uint8_t>(width >> 8);
  f[14] = static_cast<uint8_t>(height & 0xFF);
  f[15] = static_cast<uint8_t>(height >> 8);
  f[16] = static_cast<uint8_t>(depth);
  f[17] = 0x20;
  // TGA stores colours blue, green, red, so each 0xRRGGBB value is written low byte first.
  for (uint32_t c : palette) {
    f.push_back(c & 0xFF);
    f.push_back(c >> 8 & 0xFF);
    f.push_back(c >> 16 & 0xFF);
  }
  for (uint32_t p : pixels) {
    // An index image keeps only the low byte of each value. A 32-bit image gets an opaque alpha
    // byte after B, G, R.
    if (depth == 8) {
      f.push_back(static_cast<uint8_t>(p));
    } else {
      f.push_back(p & 0xFF);
      f.push_back(p >> 8 & 0xFF);
      f.push_back(p >> 16 & 0xFF);
      if (depth == 32) f.push_back(0xFF);
    }
  }
  return f;
}

// Pixels are collected row by row with y outer, matching the top-first row order the header
// declares.
std::vector<uint32_t> image(int width, int height, uint32_t (*colour)(int x, int y)) {
  std::vector<uint32_t> p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.push_back(colour(x, y));
  return p;
}

// Red holds x and green holds y, so every texel of a 256x256 image gets a distinct colour and a
// misplaced texel is caught.
uint32_t colourA(int x, int y) { return uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y); }
uint32_t colourB(int x, int y) { return uint32_t(y) << 16 | uint32_t(x) << 8 | 0x11; }
uint32_t colourC(int x, int y) { return uint32_t(255 - x) << 16 | uint32_t(255 - y) << 8 | 0x22; }
// The index wraps at 256, e.g. (200, 40) gives 280 & 0xFF = 24.
uint32_t indexOf(int x, int y) { return uint32_t(x + 2 * y) & 0xFF; }
uint32_t paletteEntry(int i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2); }

// One archive for the whole suite, opened into the program's global instance.
class TextureFiles : public ::testing::Test {
 protected:
  // The process id keeps concurrent runs from sharing one file. The archive is written and opened
  // once, and every fixture test then reads its members by name. An ASSERT here only returns from
  // this function.
  static void SetUpTestSuite() {
    path_ = "/tmp/engine_textures_test_" + std::to_string(getpid()) + ".dat";
    CFLWriter* w = CFLWriter::create(path_.c_str());
    ASSERT_NE(w, nullptr);
    std::vector<uint32_t> pal;
    for (int i = 0; i < 256; ++i) pal.push_back(paletteEntry(i));
    // broken.tga is 9 bytes long, shorter than a TGA header.
    const struct {
      const char* name;
      std::vector<uint8_t> data;
    } members[] = {
        {"tex\\a.tga", tga(256, 256, 24, image(256, 256, colourA))},
        {"tex\\b.tga", tga(256, 256, 32, image(256, 256, colourB))},
        {"tex\\c.tga", tga(256, 256, 24, image(256, 256, colourC))},
        {"tex\\small.tga", tga(16, 8, 24, image(16, 8, colourA))},
        {"tex\\pal.tga", tga(256, 256, 8, image(256, 256, indexOf), pal)},
        {"tex\\broken.tga", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& m : members) {
      bool ok = false;
      // The writer reports success of each member through ok.
      w->add(m.name, m.data.data(), static_cast<uint32_t>(m.data.size()), cfl::kNone, &ok);
      ASSERT_TRUE(ok) << m.name;
    }
    ASSERT_TRUE(w->finish(cfl::kNone));
    ASSERT_TRUE(openArchive(path_.c_str()));
  }
  // Runs after the last test of the suite, so every test sees the same archive file.
  static void TearDownTestSuite() { std::remove(path_.c_str()); }
  static std::string path_;
};
std::string TextureFiles::path_;

// The third path is upper case yet is expected to load c.tga's colours, and the messages echo each
// path exactly as given.
TEST_F(TextureFiles, StripTexturesFillConsecutiveSlotsInStripOrder) {
  const char* paths[] = {"tex\\a.tga", "tex\\b.tga", "TEX\\C.TGA"};
  // The 64 bytes of 0xEE after the three slots reveal any write past the last slot.
  std::vector<uint8_t> slots(3 * STRIP_TEXTURE_SLOT + 64, 0xEE);
  testing::internal::CaptureStdout();
  loadStripTextures(3, paths, slots.data(), STRIP_TEXTURE_SLOT, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\nTexture no.1 'tex\\a.tga' loaded...ok!"
            "\nTexture no.2 'tex\\b.tga' loaded...ok!"
            "\nTexture no.3 'TEX\\C.TGA' loaded...ok!");

  uint32_t (*colours[])(int, int) = {colourA, colourB, colourC};
  for (int k = 0; k < 3; ++k) {
    // Slot k starts k * STRIP_TEXTURE_SLOT bytes in. The top byte of each texel is masked off, so
    // only colour is compared.
    const auto* slot = reinterpret_cast<const uint32_t*>(&slots[k * STRIP_TEXTURE_SLOT]);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) wrong += (slot[stripIndex(x, y)] & 0xFFFFFF) != colours[k](x, y);
    EXPECT_EQ(wrong, 0) << "slot " << k;
  }
  EXPECT_EQ(slots[3 * STRIP_TEXTURE_SLOT], 0xEE);  // nothing past the last slot

  // Quiet when not verbose.
  testing::internal::CaptureStdout();
  // A count of 1 reloads only the first path.
  loadStripTextures(1, paths, slots.data(), STRIP_TEXTURE_SLOT, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The cases fit index = (x / 8) * 2048 + y * 8 + x % 8: columns 8 texels wide and 256 rows tall
// fill 2048 texels each. For (9, 3) this gives 2048 + 24 + 1, and for (255, 255) it gives 31 *
// 2048 + 2040 + 7 = 65535.
TEST(StripOrder, IndicesOfCornerTexels) {
  const struct {
    uint32_t x, y, index;
  } cases[] = {{0, 0, 0}, {7, 0, 7}, {8, 0, 2048}, {0, 1, 8}, {9, 3, 2048 + 24 + 1}, {255, 255, 65535}};
  for (const auto& c : cases) EXPECT_EQ(stripIndex(c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST_F(TextureFiles, ImageSmallerThanATextureIsPaddedNotOverread) {
  // The surface is deleted below, after its texels are copied.
  _qelSurface* s = readImageFile("tex\\small.tga");
  ASSERT_TRUE(s->convert(FORMAT_XRGB8888));
  std::vector<uint32_t> texels(65536, 0xEEEEEEEE);
  ASSERT_TRUE(toStripLayout(*s, texels.data()));
  delete s;
  // The 16x8 image fills only its corner. Texels right of x = 15 or below y = 7 must be 0, not the
  // 0xEE fill or repeated image data.
  EXPECT_EQ(texels[stripIndex(15, 7)] & 0xFFFFFF, colourA(15, 7));
  EXPECT_EQ(texels[stripIndex(16, 7)], 0u);
  EXPECT_EQ(texels[stripIndex(3, 8)], 0u);
  EXPECT_EQ(texels[stripIndex(255, 255)], 0u);
}

TEST_F(TextureFiles, ShadedTextureHoldsIndicesThenShadeTable) {
  std::vector<uint8_t> mem(SHADED_TEXTURE_BYTES + 65536 + 16, 0xEE);
  // The start is rounded up to the next 65536-byte boundary inside mem, which has 65536 spare
  // bytes for it. The outer % 65536 makes the offset 0 when mem is already aligned.
  uint8_t* dest = mem.data() + (65536 - reinterpret_cast<uintptr_t>(mem.data()) % 65536) % 65536;
  testing::internal::CaptureStdout();
  loadShadedTexture("tex\\pal.tga", dest, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nTexture 'tex\\pal.tga' loaded and initialized...ok!");
  int wrong = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) wrong += dest[y * 256 + x] != indexOf(x, y);
  EXPECT_EQ(wrong, 0);
  // After the 65536 index bytes comes a table of 64 uint32 levels per palette colour. Level 0 is
  // black, and levels 31 and 32 both equal the palette colour.
  const auto* table = reinterpret_cast<const uint32_t*>(dest + 65536);
  for (int t : {0, 1, 77, 255}) {
    EXPECT_EQ(table[t * 64 + 0], 0u);
    EXPECT_EQ(table[t * 64 + 31], paletteEntry(t));
    EXPECT_EQ(table[t * 64 + 32], paletteEntry(t));
  }
  // The byte just past SHADED_TEXTURE_BYTES keeps its fill, so the loader writes nothing beyond
  // it.
  EXPECT_EQ(dest[SHADED_TEXTURE_BYTES], 0xEE);
}

// The cases fit two ramps. Levels 0–31 scale each byte by s / 31, truncated, so 0xFF at level 15
// gives 3825 / 31 = 123 = 0x7B. Levels 32–63 add (255 - c) * (s - 32) / 32, so 0x80 at level 48
// gives 128 + 63 = 0xBF.
TEST(ShadeTable, LevelsOfAColour) {
  std::vector<uint32_t> palette(256, 0);
  palette[1] = 0xFF0000;
  palette[2] = 0x000000;
  palette[3] = 0x1F1F1F;  // 31: the 1/31 ramp must reach each level exactly
  palette[4] = 0x804020;
  std::vector<uint32_t> table(256 * 64);
  buildShadeTable(palette.data(), table.data());
  const struct {
    int t, s;
    uint32_t colour;
  } cases[] = {
      {1, 0, 0x000000}, {1, 15, 0x7B0000}, {1, 30, 0xF60000}, {1, 31, 0xFF0000}, {1, 32, 0xFF0000},
      {1, 63, 0xFFF7F7}, {2, 63, 0xF7F7F7}, {2, 31, 0x000000}, {2, 40, 0x3F3F3F},
      {3, 1, 0x010101}, {3, 30, 0x1E1E1E}, {4, 16, 0x422110}, {4, 48, 0xBF9F8F},
  };
  for (const auto& c : cases)
    EXPECT_EQ(table[c.t * 64 + c.s], c.colour) << "colour " << c.t << " level " << c.s;
}

TEST_F(TextureFiles, LoadFailuresPrintTheirMessageAndExit) {
  // Each death test runs in a child process. Pointing the error stream at stderr there lets the
  // regex see the message.
  auto toStderr = [] { setErrorStream(stderr); };
  // The anchors require the whole output to be a leading newline, a space and the message.
  EXPECT_EXIT((toStderr(), readImageFile("tex\\missing.tga")), testing::ExitedWithCode(1),
              "^\n error reading file 'tex\\\\missing.tga'\\.\\.\\.$");
  EXPECT_EXIT((toStderr(), readImageFile("tex\\broken.tga")), testing::ExitedWithCode(1),
              "error reading file 'tex\\\\broken.tga'");
  static const char* paths[] = {"tex\\a.tga", "tex\\missing.tga"};
  static std::vector<uint8_t> slots(2 * STRIP_TEXTURE_SLOT);
  EXPECT_EXIT((toStderr(), loadStripTextures(2, paths, slots.data(), STRIP_TEXTURE_SLOT, false)),
              testing::ExitedWithCode(1), "error reading file 'tex\\\\missing.tga'");
  static std::vector<uint8_t> shaded(SHADED_TEXTURE_BYTES);
  // a.tga is 24-bit, so the shaded loader, which needs a 256-colour image, exits.
  EXPECT_EXIT((toStderr(), loadShadedTexture("tex\\a.tga", shaded.data(), false)),
              testing::ExitedWithCode(1),
              "^\nTexture 'tex\\\\a.tga' in gouraud shading should have only 256 colors!$");
}

TEST(PaletteExpansion, SurfacesAndBuffers) {
  _qelPalette palette;
  for (int i = 0; i < 256; ++i) palette.Data[i] = paletteEntry(i);
  _qelSurface index, rgb;
  ASSERT_TRUE(index.create(320, 200, _qelFormat(FORMAT_INDEX8)));
  ASSERT_TRUE(rgb.create(320, 200, _qelFormat(FORMAT_XRGB8888)));
  auto* in = static_cast<uint8_t*>(index.lock());
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) in[y * index.pitch() + x] = static_cast<uint8_t>(x * 3 + y);
  index.unlock();
  paletteToRgb(rgb, index, palette);
  const auto* out = static_cast<const uint8_t*>(rgb.lock());
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint32_t p;
      std::memcpy(&p, out + y * rgb.pitch() + 4 * x, 4);
      wrong += p != paletteEntry((x * 3 + y) & 0xFF);
    }
  rgb.unlock();
  EXPECT_EQ(wrong, 0);
  // Both lock counts return to 0, so expansion leaves every lock it takes released.
  EXPECT_EQ(index.lockCount(), 0);
  EXPECT_EQ(rgb.lockCount(), 0);

  // The buffer form always converts 64000 entries, one 320x200 screen.
  std::vector<uint8_t> src(64000);
  std::vector<uint32_t> dst(64000);
  for (int k = 0; k < 64000; ++k) src[k] = static_cast<uint8_t>(k * 7);
  paletteBufferToRgb(dst.data(), src.data(), palette);
  EXPECT_EQ(dst[0], paletteEntry(0));
  EXPECT_EQ(dst[63999], paletteEntry((63999 * 7) & 0xFF));

  // With its data freed and nulled, the palette makes paletteToRgb exit with code 1 and empty
  // output, as the "^$" pattern checks.
  _qelPalette empty;  // a palette with no entries
  checkedFree(empty.Data, "test", __LINE__);
  empty.Data = nullptr;
  EXPECT_EXIT(paletteToRgb(rgb, index, empty), testing::ExitedWithCode(1), "^$");
}

// Rows of the source at a pitch wider than the image, so the next-row rule is visible.
TEST(AverageSurfaces, MeanWithTheFollowingSourcePixel) {
  // The source pitch is 8 pixels against an image 5 wide. The 0x77777777 padding would show up in
  // the result if it were ever read as a pixel.
  const int w = 5, h = 3, sp = 8 * 4;
  std::vector<uint32_t> d(w * h), s(8 * h, 0x77777777);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      d[y * w + x] = 0xAB000000u | uint32_t(x * 40) << 16 | uint32_t(y * 90) << 8 | 0x01;
      s[y * 8 + x] = uint32_t(y * 100 + x) << 16 | 0xFF00 | 0x02;
    }
  std::vector<uint32_t> before = d;
  averageBuffers(d.data(), w * 4, s.data(), sp, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Next source pixel: same row x + 1, then the next row's first, the image's last itself.
      const uint32_t next = x + 1 < w ? s[y * 8 + x + 1] : (y + 1 < h ? s[(y + 1) * 8] : s[y * 8 + x]);
      const uint32_t a = before[y * w + x];
      uint32_t want = a & 0xFF000000u;
      // Each colour byte becomes the truncated mean, so blue 0x01 with 0x02 gives 1. The
      // destination's top byte 0xAB is kept.
      for (int b = 0; b < 24; b += 8) want |= (((a >> b & 0xFF) + (next >> b & 0xFF)) / 2) << b;
      EXPECT_EQ(d[y * w + x], want) << x << "," << y;
    }

  // Whole surfaces: black under white gives 127 in every colour byte.
  _qelSurface black, white;
  ASSERT_TRUE(black.create(320, 200, _qelFormat(FORMAT_XRGB8888)));
  ASSERT_TRUE(white.create(320, 200, _qelFormat(FORMAT_XRGB8888)));
  black.clear(0x000000);
  white.clear(0xFFFFFF);
  // The first surface receives the result. 0 and 255 average to 127 = 0x7F, and the second surface
  // is left unlocked.
  averageSurfaces(black, white);
  const auto* p = static_cast<const uint8_t*>(black.lock());
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint32_t v;
      std::memcpy(&v, p + y * black.pitch() + 4 * x, 4);
      wrong += (v & 0xFFFFFF) != 0x7F7F7F;
    }
  black.unlock();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(white.lockCount(), 0);
}

}  // namespace
