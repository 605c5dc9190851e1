// The generated quillimar20.dat, read the way the program reads it: every member meets what the
// show requires of it, and a second run of mkdata writes the same bytes.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cfl/cfl.h"
#include "display/sdlptc_palette.h"
#include "display/sdlptc_surface.h"
#include "files/archive.h"
#include "tools/mkdata/mkdata.h"
#include "files/members.h"

namespace {

// The generated archive in the build folder. Every Archive test reads it through the program's
// archive, and the reproducibility test compares a second mkdata run against these bytes.
const std::string kArchivePath = std::string(QTEST_BINARY_DIR) + "/quillimar20.dat";

// Returns a member's stored bytes, still packed if the member is a ".pak". loadMember hands back a
// new[] buffer and its size. A missing member gives a null buffer, which leaves the vector empty,
// and delete[] on null does nothing.
std::vector<uint8_t> member(const char* name) {
  uint32_t size = 0;
  uint8_t* data = archive().loadMember(name, size);
  std::vector<uint8_t> out;
  if (data) out.assign(data, data + size);
  delete[] data;
  return out;
}

// Decodes a headerless LZO1X stream with the bounds-checked decoder into at most `capacity` bytes.
// len goes in as the room available and comes back as the bytes written, so the vector is trimmed
// to what was produced. The LZO result code is passed out separately so callers can assert on it
// apart from the size.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed, size_t capacity, int* result) {
  std::vector<uint8_t> out(capacity);
  lzo_uint len = capacity;
  *result = lzo1x_decompress_safe(packed.data(), packed.size(), out.data(), &len, nullptr);
  out.resize(len);
  return out;
}

class Archive : public ::testing::Test {
 protected:
  // Runs once before the suite. lzo_init must succeed before any decoding, and the generated file
  // is opened as the program's archive so archive() serves its members. The path is printed if
  // opening fails.
  static void SetUpTestSuite() {
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    ASSERT_TRUE(openArchive(kArchivePath.c_str())) << kArchivePath;
  }
};

// ---- ".pak" members -------------------------------------------------------------------------------

struct PackedRow {
  const char* name;
  uint32_t packed;    // exact length the program reads
  uint32_t capacity;  // the block it unpacks into
  bool fills;         // the payload fills the block exactly
};

// Modules leave room at the end of their block; pictures and films fill theirs exactly.
const PackedRow kPacked[] = {
    {members::kModule1.name, members::kModule1.packed, members::kModule1.unpacked, false},
    {members::kModule2.name, members::kModule2.packed, members::kModule2.unpacked, false},
    {members::kPictureLights.name, members::kPictureLights.packed, members::kPictureLights.unpacked, true},
    {members::kPictureCredits.name, members::kPictureCredits.packed, members::kPictureCredits.unpacked, true},
    {members::kPictureMirror.name, members::kPictureMirror.packed, members::kPictureMirror.unpacked, true},
    {members::kPictureTranslucent.name, members::kPictureTranslucent.packed,
     members::kPictureTranslucent.unpacked, true},
    {members::kFilmChips.name, members::kFilmChips.packed, members::kFilmChips.unpacked, true},
    {members::kFilmHand.name, members::kFilmHand.packed, members::kFilmHand.unpacked, true},
    {members::kFilmArrows.name, members::kFilmArrows.packed, members::kFilmArrows.unpacked, true},
    {members::kFilmAged.name, members::kFilmAged.packed, members::kFilmAged.unpacked, true},
};

// The size is checked twice, from the archive's directory and from the loaded bytes, because the
// program reads exactly `packed` bytes. A filling payload must decode to exactly the block size. A
// module may be shorter but must begin with the 17 bytes "Extended Module: ".
TEST_F(Archive, PackedMembersHaveTheirExactLengthAndUnpackIntoTheirBlock) {
  for (const PackedRow& row : kPacked) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(archive().exists(row.name));
    EXPECT_EQ(archive().memberSize(row.name), row.packed);
    std::vector<uint8_t> packed = member(row.name);
    ASSERT_EQ(packed.size(), row.packed);
    int result = 0;
    std::vector<uint8_t> payload = unpack(packed, row.capacity, &result);
    ASSERT_EQ(result, LZO_E_OK);
    if (row.fills) {
      EXPECT_EQ(payload.size(), row.capacity);
    } else {
      EXPECT_LE(payload.size(), row.capacity);
      // Guards the 17-byte slice on the next line against a shorter payload.
      ASSERT_GE(payload.size(), 17u);
      EXPECT_EQ(std::string(payload.begin(), payload.begin() + 17), "Extended Module: ");
    }
  }
}

// Reads each picture as 4-byte pixels: bytes 0 to 2 form the colour, and byte 3, the top byte,
// must be zero in every pixel. More than 2000 distinct colours rule out a flat or nearly flat
// fill.
TEST_F(Archive, PicturePayloadsKeepTheTopByteOfEveryPixelClear) {
  for (const PackedMember& picture : {members::kPictureLights, members::kPictureCredits,
                                      members::kPictureMirror, members::kPictureTranslucent}) {
    SCOPED_TRACE(picture.name);
    int result = 0;
    std::vector<uint8_t> px = unpack(member(picture.name), picture.unpacked, &result);
    ASSERT_EQ(px.size(), picture.unpacked);
    size_t set = 0, distinct = 0;
    std::set<uint32_t> colours;
    for (size_t i = 0; i < px.size(); i += 4) {
      set += px[i + 3] != 0;
      // Builds a little-endian colour key; bytes 10, 20, 30 give 0x1E140A.
      colours.insert(px[i] | px[i + 1] << 8 | px[i + 2] << 16);
    }
    distinct = colours.size();
    EXPECT_EQ(set, 0u);
    EXPECT_GT(distinct, 2000u) << "a picture, not a fill";
  }
}

// Hamming distance between two 1-bit frames.
size_t frameDistance(const uint8_t* a, const uint8_t* b) {
  // Counts differing bits with popcount of the XOR, so bytes 0xF0 and 0x0F add 8. Both pointers
  // need 8000 readable bytes.
  size_t d = 0;
  for (int i = 0; i < 8000; ++i) d += static_cast<size_t>(__builtin_popcount(a[i] ^ b[i]));
  return d;
}

// A film is consecutive 8000-byte frames. The loop compares the 29 neighbouring pairs among frames
// 0 to 29, so the payload must hold at least 30 frames, and every step must change at least one
// bit.
TEST_F(Archive, OneBitAnimationsMoveEveryFrameAndLoopSmoothly) {
  for (const PackedMember& film : {members::kFilmChips, members::kFilmHand, members::kFilmArrows}) {
    SCOPED_TRACE(film.name);
    int result = 0;
    std::vector<uint8_t> frames = unpack(member(film.name), film.unpacked, &result);
    ASSERT_EQ(frames.size(), film.unpacked);
    size_t largest = 0;
    for (int f = 0; f < 29; ++f) {
      size_t d = frameDistance(&frames[f * 8000], &frames[(f + 1) * 8000]);
      EXPECT_GT(d, 0u) << "frame " << f;
      largest = std::max(largest, d);
    }
    // The jump from the last frame back to the first is no bigger than an ordinary step.
    size_t wrap = frameDistance(&frames[29 * 8000], &frames[0]);
    EXPECT_GT(wrap, 0u);
    // The limit uses integer halving: a largest step of 1001 allows a wrap of up to 1501.
    EXPECT_LE(wrap, largest + largest / 2);
  }
}

// Each byte holds two 4-bit pixels. Mask 0x88 tests bit 3 of both nibbles, which must stay clear
// so every pixel is 0 to 7, and all eight levels must appear somewhere. A byte 0x73 gives levels 3
// and 7; 0x93 would count as a high bit.
TEST_F(Archive, GreyFilmUsesThreeBitNibblesAndEightGreys) {
  int result = 0;
  std::vector<uint8_t> frames =
      unpack(member(members::kFilmAged.name), members::kFilmAged.unpacked, &result);
  ASSERT_EQ(frames.size(), members::kFilmAged.unpacked);
  size_t highBits = 0;
  std::set<int> levels;
  for (uint8_t b : frames) {
    highBits += (b & 0x88) != 0;
    levels.insert(b & 7);
    levels.insert((b >> 4) & 7);
  }
  EXPECT_EQ(highBits, 0u);
  EXPECT_EQ(levels.size(), 8u);
}

// ---- pictures read by the program's image readers ------------------------------------------------

enum Kind { kTga, kPng, kBmp };

struct ImageRow {
  const char* name;
  Kind kind;
  int width, height;  // 0: checked separately
  int bits;           // bits per pixel of the surface the reader makes
  int maxIndex;       // for 8-bit pictures: highest palette index allowed
  int tile;           // repeat period across and down that must join seamlessly, 0: none
};

// The name's extension does not decide the format. kind is what kindOf must find in the bytes, so
// a ".tga" name may hold PNG data. maxIndex -1 skips the palette check, and greetz's zero size is
// checked by bounds instead.
const ImageRow kImages[] = {
    {"tex\\mirelle0.tga", kTga, 320, 200, 8, 255, 0},
    {"tex\\layer0.tga", kTga, 256, 256, 8, 255, 256},
    {"tex\\layer1.tga", kTga, 256, 256, 8, 255, 256},
    {"tex\\layer2.tga", kTga, 256, 256, 8, 255, 256},
    {"tex\\thing4x4.tga", kTga, 256, 256, 8, 255, 256},
    {"tex\\cloud.tga", kTga, 256, 256, 8, 127, 128},
    {"tex\\mirelle.tga", kPng, 256, 256, 8, 127, 256},
    {"tex\\gourtex1.tga", kTga, 256, 256, 24, -1, 256},
    {"tex\\splink.tga", kTga, 256, 256, 32, -1, 0},
    {"tex\\planet.tga", kPng, 256, 256, 24, -1, 256},
    {"tex\\moon.tga", kTga, 256, 256, 16, -1, 0},
    {"tex\\greetz.tga", kPng, 0, 0, 24, -1, 0},
    {"tex\\credits2.tga", kPng, 400, 134, 8, 255, 0},
    {"res\\vantorlogo.bmp", kBmp, 32, 32, 24, -1, 0},
    {"tex\\floor.tga", kTga, 256, 256, 32, -1, 256},
    {"tex\\wall.tga", kTga, 256, 256, 24, -1, 256},
    {"tex\\core.tga", kTga, 256, 256, 32, -1, 0},
    {"tex\\pillar.tga", kTga, 256, 256, 8, 255, 256},
    {"tex\\halo.tga", kTga, 256, 256, 8, 255, 256},
};

// Decides the format by the leading bytes alone: the 8-byte PNG signature, then "BM", and anything
// else, including an empty vector, counts as TGA.
Kind kindOf(const std::vector<uint8_t>& b) {
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return kPng;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return kBmp;
  return kTga;
}

// Mean colour difference between columns a and b (or rows, when `rows`) of a loaded surface.
double lineDifference(_qelSurface& s, int a, int b, bool rows) {
  // Works on a copy converted to XRGB8888, so 8-, 16-, 24- and 32-bit surfaces are all compared as
  // 4-byte pixels. Only the first three bytes of each pixel are summed. The mean is per pixel over
  // three channels: identical lines give 0 and the most is 765.
  _qelSurface copy(s);
  EXPECT_TRUE(copy.convert(FORMAT_XRGB8888));
  const auto* px = static_cast<const uint8_t*>(copy.lock());
  const int pitch = copy.pitch();
  double sum = 0;
  const int n = rows ? copy.width() : copy.height();
  for (int i = 0; i < n; ++i) {
    // For columns, row i sits at i*pitch and column a at a*4 bytes; for rows the roles swap.
    const uint8_t* p = rows ? px + a * pitch + i * 4 : px + i * pitch + a * 4;
    const uint8_t* q = rows ? px + b * pitch + i * 4 : px + i * pitch + b * 4;
    for (int c = 0; c < 3; ++c) sum += std::abs(int(p[c]) - int(q[c]));
  }
  copy.unlock();
  return sum / n;
}

// Each image must be present, hold its recorded container, and load through _qelSurface::load by
// its member name. The width-0 row must be at least 320 wide and at most 180 tall. For 8-bit
// surfaces a palette must be available, and no index may exceed maxIndex; cloud's 127 keeps it in
// the lower half of the palette.
TEST_F(Archive, PicturesLoadWithTheProgramsReadersInTheirSizesAndDepths) {
  for (const ImageRow& row : kImages) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes = member(row.name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(kindOf(bytes), row.kind);
    _qelSurface s;
    ASSERT_TRUE(s.load(row.name));
    if (row.width) {
      EXPECT_EQ(s.width(), row.width);
      EXPECT_EQ(s.height(), row.height);
    } else {
      EXPECT_GE(s.width(), 320);
      EXPECT_LE(s.height(), 180);
    }
    EXPECT_EQ(s.bits(), row.bits);
    if (row.maxIndex >= 0) {
      _qelPalette pal;
      EXPECT_TRUE(s.getPalette(pal));
      const auto* px = static_cast<const uint8_t*>(s.lock());
      ASSERT_NE(px, nullptr);
      int highest = 0;
      for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) highest = std::max<int>(highest, px[y * s.pitch() + x]);
      s.unlock();
      EXPECT_LE(highest, row.maxIndex);
    }
    if (row.tile) {
      // The seam where the texture repeats differs no more than neighbouring lines inside it.
      const int p = row.tile;
      // The reference is the average difference of the two pairs of neighbouring columns at the
      // middle. With an inside of 4 the seam may differ by up to 22.
      double inside = (lineDifference(s, p / 2 - 1, p / 2, false) + lineDifference(s, p / 2, p / 2 + 1, false)) / 2;
      EXPECT_LE(lineDifference(s, p - 1, 0, false), 2.5 * inside + 12) << "across";
      // Rows 127 to 129 are used whatever the tile, so for cloud's 128 only the horizontal seam,
      // column 127 against 0, is enforced.
      inside = (lineDifference(s, 127, 128, true) + lineDifference(s, 128, 129, true)) / 2;
      if (p == 256) {
        EXPECT_LE(lineDifference(s, 255, 0, true), 2.5 * inside + 12) << "down";
      }
    }
  }
}

// ---- the ANSI end screen ---------------------------------------------------------------------------

TEST_F(Archive, AnsiTextIs1008BytesOfColourCodesAndFitsEightyColumns) {
  // An escape must read ESC, '[', then digits or semicolons, and end in 'm'; i then jumps to the
  // 'm', so only colour codes pass. Printable bytes count one column each, and a newline resets
  // the count. A byte such as 0xDB counts as one column, since 0xDB & 0xC0 is 0xC0. Any other byte
  // below 0x20, a carriage return or tab included, fails.
  std::vector<uint8_t> text = member("dat\\ansi.txt");
  ASSERT_EQ(text.size(), 1008u);
  int column = 0, widest = 0, sequences = 0;
  std::string lastSequence;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = text[i];
    if (c == 0x1b) {
      ASSERT_LT(i + 1, text.size());
      ASSERT_EQ(text[i + 1], '[');
      size_t j = i + 2;
      while (j < text.size() && (std::isdigit(text[j]) || text[j] == ';')) ++j;
      ASSERT_LT(j, text.size());
      EXPECT_EQ(text[j], 'm') << "only colour codes";
      // Keeps the sequence from ESC through 'm', so that the last one can be checked at the end.
      lastSequence.assign(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(j) + 1);
      ++sequences;
      i = j;
    } else if (c == '\n') {
      column = 0;
    } else if ((c & 0xC0) != 0x80) {  // one column per character, UTF-8 continuation bytes excluded
      ASSERT_TRUE(c >= 0x20) << "control byte " << int(c) << " at " << i;
      widest = std::max(widest, ++column);
    }
  }
  EXPECT_LE(widest, 80);
  EXPECT_GT(sequences, 8);
  EXPECT_EQ(lastSequence, "\x1b[0m") << "the console's colours are reset at the end";
}

// ---- codings ----------------------------------------------------------------------------------

TEST_F(Archive, EveryCompressionHandlerIsUsedByAMember) {
  std::set<uint32_t> compressors, preprocessors;
  std::pair<std::set<uint32_t>*, std::set<uint32_t>*> sets(&compressors, &preprocessors);
  // The callback is a capture-less lambda, so it passes as a plain function. The two sets reach it
  // through ctx, and each member's word is split by the two masks.
  archive().forEachMember(
      [](void* ctx, const char*, uint32_t, uint32_t, uint32_t word) {
        auto* sets = static_cast<std::pair<std::set<uint32_t>*, std::set<uint32_t>*>*>(ctx);
        sets->first->insert(word & cfl::kCompressorMask);
        sets->second->insert(word & cfl::kPreprocessorMask);
      },
      &sets);
  // Each of the three compressors and the three delta preprocessors must appear on at least one
  // member.
  for (uint32_t id : {cfl::kNone, cfl::kZlib, cfl::kLZO1X}) EXPECT_TRUE(compressors.count(id)) << id;
  for (uint32_t id : {cfl::kDelta8, cfl::kDelta16, cfl::kDelta32}) EXPECT_TRUE(preprocessors.count(id)) << id;

  // "best" is resolved when written, so it shows only in what mkdata asks for.
  mkdata::Registry registry;
  mkdata::addPictureMembers(registry);
  mkdata::addTextureMembers(registry);
  mkdata::addAnimationMembers(registry);
  mkdata::addTextMembers(registry);
  // Compares the low 16 bits of each requested word with kBest.
  EXPECT_TRUE(std::any_of(registry.members().begin(), registry.members().end(),
                          [](const mkdata::Member& m) { return (m.word & 0xFFFF) == cfl::kBest; }));
  // Every member mkdata makes is in the archive and decodes.
  for (const mkdata::Member& m : registry.members()) {
    SCOPED_TRACE(m.name);
    EXPECT_TRUE(archive().exists(m.name.c_str()));
    EXPECT_FALSE(member(m.name.c_str()).empty());
  }
}

// ---- reproducibility ------------------------------------------------------------------------------

#ifndef MKDATA_PREBUILT
std::vector<char> readFile(const std::string& path) {
  // Reads the whole file as bytes. A file that cannot be opened yields an empty vector.
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
#endif

// Skipped for a copied archive. Otherwise mkdata runs again into a second path, quoted for the
// shell, with standard output discarded, and must exit with status 0.
TEST(Mkdata, ASecondRunWritesTheSameArchiveByteForByte) {
#ifdef MKDATA_PREBUILT
  GTEST_SKIP() << "the archive of this build was copied, not generated";
#else
  const std::string again = std::string(QTEST_BINARY_DIR) + "/mkdata-repeat-test.dat";
  const std::string cmd = std::string(MKDATA_EXE) + " --out '" + again + "' > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<char> a = readFile(kArchivePath), b = readFile(again);
  // The digest file beside it is the same too, and the build's copy lists every member.
  std::vector<char> da = readFile(kArchivePath + ".sha256"), db = readFile(again + ".sha256");
  // Both repeat files are removed before any assertion, so a failed comparison still leaves no
  // files behind.
  std::remove(again.c_str());
  std::remove((again + ".sha256").c_str());
  // Without this check, two missing files would compare equal as two empty vectors.
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size();
  EXPECT_TRUE(da == db) << "digest files of " << da.size() << " and " << db.size() << " bytes";
  CFL built;
  ASSERT_TRUE(built.open(kArchivePath.c_str()));
  // The digest file must have exactly one line per member of the archive, opened here through its
  // own CFL object.
  EXPECT_EQ(size_t(std::count(da.begin(), da.end(), '\n')), built.memberCount());
#endif
}

}  // namespace
