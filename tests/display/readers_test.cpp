// The PNG, BMP and TGA readers, load() from the archive and from resources, and screenshots.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "cfl/cfl.h"
#include "diag/hrmemio.h"
#include "display/sdlptc.h"
#include "platform/resources.h"
#include "files/archive.h"
#include "tests/display/fixtures.h"

namespace {

// 2x2 TGA pixels, 24 bits, rows as stored: first row (1,2,3)(4,5,6), second (7,8,9)(10,11,12).
const Bytes kRgbRows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// file outlives the MemStream and the readTGA call, as MemStream requires.
bool tga(const TgaLayout& params, const Bytes& map, const Bytes& pixels, _qelSurface& out) {
  Bytes file = makeTga(params, map, pixels);
  MemStream m(file);
  return readTGA(m.stream, out);
}

}  // namespace

TEST(TgaReader, RowOrderFollowsDescriptorBit5) {
  _qelSurface s;
  TgaLayout top;
  // The default descriptor 0x20 sets bit 5, meaning rows are stored top-down; with bit 5 cleared,
  // the first stored row becomes the bottom one.
  ASSERT_TRUE(tga(top, {}, kRgbRows, s));
  EXPECT_TRUE(s.format().equals(_qelFormat(FORMAT_RGB888)));
  EXPECT_EQ(pixelByte(s, 0, 0, 0), 1);
  EXPECT_EQ(pixelByte(s, 1, 1, 2), 12);
  TgaLayout bottom;
  bottom.descriptor = 0x00;
  ASSERT_TRUE(tga(bottom, {}, kRgbRows, s));
  EXPECT_EQ(pixelByte(s, 0, 1, 0), 1);  // first stored row is the bottom one
  EXPECT_EQ(pixelByte(s, 1, 0, 2), 12);
}

TEST(TgaReader, SixteenAndThirtyTwoBits) {
  _qelSurface s;
  TgaLayout params;
  params.width = 1;
  params.height = 1;
  params.depth = 16;
  // The bytes are little-endian 0x7C1F: red in bits 10-14 and blue in bits 0-4 are full, and green
  // is 0. The bytes are kept as stored, and getRGB expands red to at least 0xF8.
  ASSERT_TRUE(tga(params, {}, {0x1F, 0x7C}, s));  // 0x7C1F: full red and blue
  EXPECT_TRUE(s.format().equals(_qelFormat(FORMAT_XRGB1555)));
  uint8_t r, g, b;
  s.getRGB(0x7C1F, &r, &g, &b);
  EXPECT_EQ(pixelByte(s, 0, 0, 0), 0x1F);
  EXPECT_EQ(pixelByte(s, 0, 0, 1), 0x7C);
  EXPECT_GE(r, 0xF8);
  EXPECT_EQ(g, 0);
  params.depth = 32;
  // 32-bit pixels are stored B, G, R, A, so 33 22 11 80 reads as 0x80112233. The alpha byte is
  // kept even though XRGB8888 has no alpha mask.
  ASSERT_TRUE(tga(params, {}, {0x33, 0x22, 0x11, 0x80}, s));
  EXPECT_TRUE(s.format().equals(_qelFormat(FORMAT_XRGB8888)));
  EXPECT_EQ(pixel32(s, 0, 0), 0x80112233u);  // alpha kept in the top byte
}

TEST(TgaReader, ColourMappedWithIdField) {
  // ID of 5 bytes and a 256-entry 24-bit map: the map starts at byte 23, pixels at 23 + 768.
  TgaLayout params;
  params.idLength = 5;
  params.mapType = 1;
  params.imageType = 1;
  params.mapLength = 256;
  params.mapBits = 24;
  params.depth = 8;
  Bytes map(768);
  for (int i = 0; i < 256; ++i) {
    // Entries are stored blue, green, red, so entry 7 is red 0x40, green 248 = 0xF8 and blue 7,
    // giving 0x40F807.
    map[3 * i] = static_cast<uint8_t>(i);        // blue
    map[3 * i + 1] = static_cast<uint8_t>(255 - i);
    map[3 * i + 2] = 0x40;                       // red
  }
  _qelSurface s;
  ASSERT_TRUE(tga(params, map, {0, 7, 200, 255}, s));
  EXPECT_EQ(s.bits(), 8);
  EXPECT_EQ(pixelByte(s, 1, 0, 0), 7);
  auto pal = s.palette();
  EXPECT_EQ(pal->Data[7], 0x40F807u);
  EXPECT_EQ(pal->Data[255], 0x4000FFu);
}

TEST(TgaReader, ShortMapLeavesTheRestBlackAnd16BitEntriesExpand) {
  TgaLayout params;
  params.mapType = 1;
  params.imageType = 1;
  params.mapLength = 2;
  params.mapBits = 16;
  params.depth = 8;
  params.width = 2;
  params.height = 1;
  _qelSurface s;
  // The entries 0x7C00 and 0x03E0 are 5-5-5 red and green. Only the top 5 bits are compared, and
  // entry 2 is past the two-entry map, so it stays 0.
  ASSERT_TRUE(tga(params, {0x00, 0x7C, 0xE0, 0x03}, {0, 1}, s));  // red, green
  auto pal = s.palette();
  EXPECT_EQ(pal->Data[0] & 0xF8F8F8, 0xF80000u);
  EXPECT_EQ(pal->Data[1] & 0xF8F8F8, 0x00F800u);
  EXPECT_EQ(pal->Data[2], 0u);
}

TEST(TgaReader, Rejections) {
  struct Case {
    const char* what;
    TgaLayout params;
    Bytes map, pixels;
  };
  TgaLayout rle;
  rle.imageType = 10;
  TgaLayout grey;
  grey.imageType = 3;
  grey.depth = 8;
  TgaLayout depth15;
  depth15.depth = 15;
  TgaLayout bigMap;
  bigMap.mapType = 1;
  bigMap.imageType = 1;
  bigMap.mapLength = 300;
  bigMap.mapBits = 24;
  bigMap.depth = 8;
  TgaLayout oddEntry = bigMap;
  oddEntry.mapLength = 2;
  oddEntry.mapBits = 15;
  TgaLayout huge;
  huge.width = 60000;
  huge.height = 60000;
  TgaLayout truncated;
  TgaLayout zero;
  zero.width = 0;
  // Each case must fail and leave the surface empty: run-length and grey image types, depth 15,
  // 300 map entries, 15-bit map entries, dimensions larger than the bytes present, the last pixel
  // row one byte short, and zero width.
  const Case cases[] = {
      {"run-length type 10", rle, {}, kRgbRows},
      {"grey type 3", grey, {}, {1, 2, 3, 4}},
      {"depth 15", depth15, {}, kRgbRows},
      {"300 map entries", bigMap, Bytes(900), {1, 2, 3, 4}},
      {"15-bit map entries", oddEntry, Bytes(4), {1, 2, 3, 4}},
      {"dimensions beyond the file", huge, {}, kRgbRows},
      {"a row missing", truncated, {}, Bytes(kRgbRows.begin(), kRgbRows.end() - 1)},
      {"zero width", zero, {}, {}},
  };
  for (const Case& c : cases) {
    _qelSurface s;
    EXPECT_FALSE(tga(c.params, c.map, c.pixels, s)) << c.what;
    EXPECT_TRUE(s.empty()) << c.what;
  }
  // A header shorter than 18 bytes fails too.
  Bytes shortHeader(10, 0);
  MemStream m(shortHeader);
  _qelSurface s;
  EXPECT_FALSE(readTGA(m.stream, s));
}

TEST(PngReader, ColourTypesAndDepths) {
  struct Case {
    int type, depth;
    std::vector<uint16_t> samples;  // 2x1 image
    int bits;
    Bytes firstPixel;  // surface bytes of pixel 0
    uint32_t palette1;  // palette entry 1 (8-bit surfaces)
  };
  // Grey and palette PNGs of every depth become 8-bit surfaces with sub-byte samples kept as raw
  // values: 2-bit grey 3 stays 3. 16-bit grey keeps the high byte. Grey gets the grey ramp (entry
  // 1 = 0x010101) and palette images get their PLTE colours. RGB becomes 24 bits stored B, G, R,
  // and RGBA becomes 32 bits stored B, G, R, A.
  const Case cases[] = {
      {0, 1, {0, 1}, 8, {0}, 0x010101},
      {0, 2, {3, 1}, 8, {3}, 0x010101},
      {0, 4, {15, 2}, 8, {15}, 0x010101},
      {0, 8, {200, 1}, 8, {200}, 0x010101},
      {0, 16, {0xABCD, 1}, 8, {0xAB}, 0x010101},
      {3, 1, {1, 0}, 8, {1}, 0x102030},
      {3, 2, {1, 0}, 8, {1}, 0x102030},
      {3, 4, {1, 0}, 8, {1}, 0x102030},
      {3, 8, {1, 0}, 8, {1}, 0x102030},
      {2, 8, {0x11, 0x22, 0x33, 0, 0, 0}, 24, {0x33, 0x22, 0x11}, 0},
      {2, 16, {0x1100, 0x2200, 0x33FF, 0, 0, 0}, 24, {0x33, 0x22, 0x11}, 0},
      {6, 8, {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}, 32, {0x33, 0x22, 0x11, 0x44}, 0},
      {6, 16, {0x1100, 0x2200, 0x3300, 0x4400, 0, 0, 0, 0}, 32, {0x33, 0x22, 0x11, 0x44}, 0},
  };
  // Only two palette entries; every sample in the palette cases stays below 2.
  const Bytes palette = {0, 0, 0, 0x10, 0x20, 0x30};
  for (const Case& c : cases) {
    Bytes file = makePng(2, 1, c.type, c.depth, c.samples, palette);
    ASSERT_FALSE(file.empty());
    MemStream m(file);
    _qelSurface s;
    ASSERT_TRUE(readPNG(m.stream, s)) << c.type << "/" << c.depth;
    EXPECT_EQ(s.bits(), c.bits) << c.type << "/" << c.depth;
    for (size_t i = 0; i < c.firstPixel.size(); ++i)
      EXPECT_EQ(pixelByte(s, 0, 0, static_cast<int>(i)), c.firstPixel[i]) << c.type << "/" << c.depth;
    if (c.bits == 8) {
      EXPECT_EQ(s.palette()->Data[1], c.palette1) << c.type << "/" << c.depth;
    }
  }
  // 16-bit RGB loads as RGB888, RGBA as XRGB8888 with the alpha outside the masks.
  Bytes rgb16 = makePng(1, 1, 2, 16, {1, 2, 3});
  MemStream m(rgb16);
  _qelSurface s;
  ASSERT_TRUE(readPNG(m.stream, s));
  EXPECT_TRUE(s.format().equals(_qelFormat(FORMAT_RGB888)));
}

// The row-pointer table is a checked allocation that can fail: the reader says so and gives
// up cleanly (surface freed and unlocked) instead of writing through a null table.
TEST(PngReader, RowPointerTableFailure) {
  // 3x5 RGB, so 45 samples = 3 * 5 * 3. The failure is armed for the next allocation under that
  // tag only, which is why the second read succeeds.
  Bytes file = makePng(3, 5, 2, 8, std::vector<uint16_t>(45, 9));
  MemStream m(file);
  _qelSurface s;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  failNextAllocation("png_row_pointers");
  EXPECT_FALSE(readPNG(m.stream, s));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("memory mallocation error: png_row_pointers"), std::string::npos) << out;
  EXPECT_NE(err.find("png: error allocating row pointers"), std::string::npos) << err;
  EXPECT_TRUE(s.empty());
  // The next read allocates normally again.
  MemStream again(file);
  ASSERT_TRUE(readPNG(again.stream, s));
  EXPECT_EQ(s.height(), 5);
}

TEST(PngReader, Rejections) {
  _qelSurface s;
  testing::internal::CaptureStderr();
  // Grey with alpha, colour type 4, is refused with a message on stderr.
  Bytes greyAlpha = makePng(1, 1, 4, 8, {1, 2});
  MemStream ga(greyAlpha);
  EXPECT_FALSE(readPNG(ga.stream, s));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("png: bad image color type"), std::string::npos) << err;
  EXPECT_TRUE(s.empty());

  Bytes good = makePng(4, 4, 2, 8, std::vector<uint16_t>(48, 7));
  // Dropping 20 bytes removes the 12-byte IEND chunk and the tail of the data before it.
  Bytes cut(good.begin(), good.end() - 20);
  Bytes notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  // A valid header claiming 16000 x 60000 pixels on a tiny file.
  Bytes huge = good;
  // IHDR data starts at byte 16, after the 8-byte signature, the 4-byte length and the 4-byte
  // type. Width is big-endian 0x3E80 = 16000 and height 0xEA60 = 60000. The CRC covers the type
  // and the 13 data bytes, 17 bytes from offset 12, and sits at bytes 29-32. The header is
  // therefore well-formed, and the failure must come from the size itself.
  huge[16] = 0, huge[17] = 0, huge[18] = 0x3E, huge[19] = 0x80;
  huge[20] = 0, huge[21] = 0, huge[22] = 0xEA, huge[23] = 0x60;
  uint32_t crc = static_cast<uint32_t>(crc32(0, huge.data() + 12, 17));
  huge[29] = static_cast<uint8_t>(crc >> 24), huge[30] = static_cast<uint8_t>(crc >> 16);
  huge[31] = static_cast<uint8_t>(crc >> 8), huge[32] = static_cast<uint8_t>(crc);
  testing::internal::CaptureStderr();
  for (Bytes* bad : {&cut, &notPng, &huge}) {
    MemStream m(*bad);
    EXPECT_FALSE(readPNG(m.stream, s));
    EXPECT_TRUE(s.empty());
  }
  // Discards the libpng error text captured for the three bad files.
  testing::internal::GetCapturedStderr();
}

TEST(BmpReader, ReadsWhatSdlWrites) {
  _qelSurface src;
  ASSERT_TRUE(src.create(3, 2, FORMAT_XRGB8888));
  ASSERT_TRUE(src.clear(0x102030));
  // SDL's BMP of a 32-bit surface reads back as 3x2 and, converted to XRGB8888, keeps its colour.
  // For the 8-bit case, 0xFF00FF is 3-3-2 index 0xE3 and its palette entry survives.
  Bytes bmp = makeBmp(src.sdlSurface());
  MemStream m(bmp);
  _qelSurface s;
  ASSERT_TRUE(readBMP(m.stream, s));
  ASSERT_EQ(s.width(), 3);
  ASSERT_EQ(s.height(), 2);
  ASSERT_TRUE(s.convert(FORMAT_XRGB8888));
  EXPECT_EQ(pixel32(s, 2, 1) & 0xFFFFFF, 0x102030u);

  _qelSurface indexed;
  ASSERT_TRUE(indexed.create(4, 2, FORMAT_RGB332));
  indexed.clear(0xFF00FF);
  Bytes bmp8 = makeBmp(indexed.sdlSurface());
  MemStream m8(bmp8);
  ASSERT_TRUE(readBMP(m8.stream, s));
  EXPECT_EQ(s.bits(), 8);
  EXPECT_EQ(pixelByte(s, 3, 1, 0), 0xE3);
  EXPECT_EQ(s.palette()->Data[0xE3], 0xFF00FFu);
}

TEST(BmpReader, Rejections) {
  _qelSurface src;
  ASSERT_TRUE(src.create(8, 8, FORMAT_RGB332));
  Bytes good = makeBmp(src.sdlSurface());
  Bytes cut(good.begin(), good.end() - 9);
  Bytes manyColours = good;
  // BMP header fields used: width at 18, height at 22, compression at 30, colours used at 46. cut
  // loses 9 bytes of pixel data, rle sets compression 1, and tall claims 65535 rows with no data
  // behind them.
  manyColours[46] = 0x01, manyColours[47] = 0x02;  // 513 colours used
  Bytes rle = good;
  rle[30] = 1;
  Bytes tall = good;
  tall[22] = 0xFF, tall[23] = 0xFF, tall[24] = 0, tall[25] = 0;
  Bytes tiny = {'B', 'M', 1, 2};
  Bytes vast = good;  // width and height near 2^31: the size check itself must not overflow
  vast[18] = 0xFF, vast[19] = 0xFF, vast[20] = 0xFF, vast[21] = 0x7F;
  vast[22] = 0xFF, vast[23] = 0xFF, vast[24] = 0xFF, vast[25] = 0x7F;
  for (Bytes* bad : {&cut, &manyColours, &rle, &tall, &tiny, &vast}) {
    MemStream m(*bad);
    _qelSurface s;
    EXPECT_FALSE(readBMP(m.stream, s));
    EXPECT_TRUE(s.empty());
  }
}

TEST(Load, StreamTriesPngBmpTga) {
  Bytes tgaFile = makeTga(TgaLayout{}, {}, kRgbRows);
  MemStream t(tgaFile);
  _qelSurface s;
  // A run-length TGA is accepted by none of the readers, so load fails and leaves the surface
  // empty.
  EXPECT_TRUE(s.load(t.stream));
  EXPECT_EQ(s.bits(), 24);
  Bytes pngFile = makePng(1, 1, 0, 8, {9});
  MemStream p(pngFile);
  EXPECT_TRUE(s.load(p.stream));
  EXPECT_EQ(s.bits(), 8);
  TgaLayout rle;
  rle.imageType = 10;
  Bytes rleFile = makeTga(rle, {}, kRgbRows);
  MemStream r(rleFile);
  EXPECT_FALSE(s.load(r.stream));
  EXPECT_TRUE(s.empty());
}

TEST(Load, FromTheArchiveWithALowerCasedName) {
  // The mkstemp file only reserves a unique path; the archive is then written over it and opened
  // as the source for named loads.
  char path[] = "/tmp/qdisplay_archive_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  Bytes tgaFile = makeTga(TgaLayout{}, {}, kRgbRows);
  TgaLayout rle;
  rle.imageType = 10;
  Bytes rleFile = makeTga(rle, {}, kRgbRows);
  CFLWriter* w = CFLWriter::create(path);
  ASSERT_NE(w, nullptr);
  w->add("tex\\layer0.tga", tgaFile.data(), static_cast<uint32_t>(tgaFile.size()), 0);
  w->add("tex\\rle.tga", rleFile.data(), static_cast<uint32_t>(rleFile.size()), 0);
  ASSERT_TRUE(w->finish(0));
  ASSERT_TRUE(openArchive(path));

  _qelSurface s;
  // The stored name is lower case and is found when given in mixed case. readPNGFile on a TGA
  // member fails and empties the surface.
  EXPECT_TRUE(s.load("TEX\\Layer0.TGA"));
  EXPECT_EQ(s.width(), 2);
  EXPECT_EQ(pixelByte(s, 1, 1, 2), 12);
  EXPECT_TRUE(readTGAFile("tex\\layer0.tga", s));
  EXPECT_FALSE(readPNGFile("tex\\layer0.tga", s));
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.load("tex\\rle.tga"));
  EXPECT_FALSE(s.load("tex\\missing.tga"));
  _qelSurface byPath("TEX\\LAYER0.TGA");
  EXPECT_EQ(byPath.bits(), 24);
  unlink(path);
}

TEST(Load, FromAnEmbeddedResource) {
  static const Bytes resourceBytes = makeTga(TgaLayout{}, {}, kRgbRows);
  // Only RT_RCDATA resources are looked up. A zero-length entry and an entry of another type both
  // fail like an unknown name.
  registerResource("RT_RCDATA", "TESTPIC", resourceBytes.data(), resourceBytes.size());
  registerResource("RT_RCDATA", "EMPTY", resourceBytes.data(), 0);
  registerResource("RT_ICON", "OTHERTYPE", resourceBytes.data(), resourceBytes.size());
  _qelSurface s;
  EXPECT_TRUE(s.loadResource("TESTPIC"));
  EXPECT_EQ(s.width(), 2);
  EXPECT_FALSE(s.loadResource("EMPTY"));
  EXPECT_FALSE(s.loadResource("OTHERTYPE"));
  EXPECT_FALSE(s.loadResource("NOPE"));
}

TEST(Screenshot, ElevenFilesThenRefused) {
  // Screenshots go to the current directory, so the test works in its own temporary directory.
  // Eleven files are written, then the next call is refused and creates no image12.tga.
  char dir[] = "/tmp/qdisplay_shots_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir), 0);

  _qelPTC console(320, 200, MODE_32, WINDOW_NORMAL);
  ASSERT_TRUE(console.isOpen());
  _qelSurface frame;
  ASSERT_TRUE(frame.createOn(&console, 320, 200, FORMAT_XRGB8888));
  uint32_t* p = static_cast<uint32_t*>(frame.lock());
  p[0] = 0x00112233;
  p[320 * 199 + 319] = 0x00445566;
  frame.unlock();

  resetScreenshotCounter();
  for (int i = 1; i <= 11; ++i) ASSERT_TRUE(saveScreenshot(&console, frame)) << i;
  EXPECT_FALSE(saveScreenshot(&console, frame));
  EXPECT_EQ(access("image12.tga", F_OK), -1);

  FILE* f = fopen("image11.tga", "rb");
  ASSERT_NE(f, nullptr);
  // One byte more than a full file is requested, so the size check proves there are no trailing
  // bytes: 18 + 320 * 200 * 3.
  Bytes file(18 + 320 * 200 * 3 + 1);
  size_t n = fread(file.data(), 1, file.size(), f);
  fclose(f);
  ASSERT_EQ(n, 18u + 320 * 200 * 3);
  // An uncompressed 24-bit TGA header: type 2, width 0x0140 = 320, height 0x00C8 = 200, descriptor
  // 0x20 top-down. Pixel (0,0) therefore comes first, stored B, G, R: 0x33, then 0x11 two bytes
  // later, and the last pixel's red byte is 0x44.
  const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0xC8, 0x00, 24, 0x20};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
  EXPECT_EQ(file[18], 0x33);
  EXPECT_EQ(file[20], 0x11);
  EXPECT_EQ(file[18 + (320 * 199 + 319) * 3 + 2], 0x44);

  for (int i = 1; i <= 11; ++i) {
    char name[32];
    // Names use two digits, image01.tga to image11.tga.
    snprintf(name, sizeof name, "image%02d.tga", i);
    unlink(name);
  }
  ASSERT_EQ(chdir(cwd), 0);
  rmdir(dir);
}
