// Compression handlers, registry and the encode/decode pipelines.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cfl/cflrh.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed seed makes the noise the same on every run; only the low byte of each 32-bit draw is
// kept.
Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Smooth 16-bit samples: what the delta stages are for.
Bytes rampBytes(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7 + (i >> 5)) ^ (i >> 9));
  return b;
}

// Copies the record's bytes out so results compare with ==; the record keeps its own buffer.
Bytes toBytes(const CFLRecord& r) { return Bytes(r.data.get(), r.data.get() + r.size); }

// Runs one handler by exact id, outside the pipeline; the id must be registered, since find gives
// null for others. The handler allocates the output, freed here with delete[].
Bytes encodeWith(uint32_t id, const Bytes& in) {
  uint8_t* out = nullptr;
  uint32_t size = 0;
  cfl::find(id)->encode(in.data(), out, uint32_t(in.size()), size);
  EXPECT_NE(out, nullptr);
  Bytes b(out, out + size);
  delete[] out;
  return b;
}

// Little-endian, the order of the unpacked size that starts zlib and LZO1X records.
void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

TEST(Registry, ListOrderNamesAndDescriptions) {
  std::vector<std::pair<uint32_t, std::string>> seen;
  // forEachHandler takes a plain function plus a context pointer, so the lambda captures nothing
  // and reaches the vector through ctx.
  cfl::forEachHandler(
      [](void* ctx, uint32_t id, const char*, const char* name) {
        static_cast<decltype(seen)*>(ctx)->emplace_back(id, name);
      },
      &seen);
  // The list order matters beyond naming: when best finds equal sizes, the earlier handler wins.
  const decltype(seen) expected = {{cfl::kZlib, "ZLIB"},       {cfl::kNone, "None"},
                                   {cfl::kLZO1X, "LZO1X"},     {cfl::kDelta8, "Delta8"},
                                   {cfl::kDelta32, "Delta32"}, {cfl::kDelta16, "Delta16"}};
  EXPECT_EQ(seen, expected);

  EXPECT_STREQ(cfl::handlerName(0xFFFF), "best");
  EXPECT_STREQ(cfl::handlerDescription(0xFFFF), "Finds the best compressor by testing them all");
  EXPECT_STREQ(cfl::handlerName(2), "Unknown");
  EXPECT_STREQ(cfl::handlerDescription(0x0104), "Unknown");
  EXPECT_STREQ(cfl::handlerDescription(0), "No compression");
  EXPECT_STREQ(cfl::handlerDescription(cfl::kDelta16), "16-bit delta encoding");
  // The LZO description includes the linked library's version and date, so only that prefix is
  // compared.
  const std::string lzo = std::string("LZO real-time data compression library (v") +
                          lzo_version_string() + ", " + lzo_version_date() + ")";
  EXPECT_EQ(std::string(cfl::handlerDescription(cfl::kLZO1X)).substr(0, lzo.size()), lzo);

  // Lookup takes exact ids only; the low-byte fallback is a decoding rule.
  EXPECT_EQ(cfl::find(0x0104), nullptr);  // exact ids only
  // setParameter and configure give null for an unregistered id and the handler otherwise; the
  // zlib parameter is set back to 1 so later tests do not see 42.
  EXPECT_EQ(cfl::setParameter(3, 9), nullptr);
  EXPECT_EQ(cfl::configure(0x00040000, 1), nullptr);
  CFLRH* zlib = cfl::setParameter(cfl::kZlib, 42);
  ASSERT_NE(zlib, nullptr);
  EXPECT_EQ(zlib->parameter, 42u);
  EXPECT_EQ(cfl::configure(cfl::kZlib, 7), zlib);
  cfl::setParameter(cfl::kZlib, 1);
}

TEST(Pipeline, RoundTripsEveryCombination) {
  // Empty, one byte, lengths not a multiple of 2 or 4, a large smooth buffer and incompressible
  // noise.
  const std::vector<Bytes> inputs = {{}, {0x42}, {1, 2, 3, 4, 5}, rampBytes(70001),
                                     randomBytes(4099, 1)};
  // The high half picks a preprocessor and the low half a compressor, 0xFFFF in the low half
  // asking for the best one.
  const uint32_t words[] = {0x00000000, 0x00000001, 0x00000004, 0x00010000, 0x00010001,
                            0x00020004, 0x00030001, 0x00030004, 0x00020000, 0x0000FFFF,
                            0x0001FFFF, 0x0003FFFF};
  for (uint32_t requested : words) {
    for (const Bytes& in : inputs) {
      SCOPED_TRACE(testing::Message() << "word " << std::hex << requested << " size " << std::dec
                                      << in.size());
      uint32_t word = requested;
      // word is in and out: a best request comes back as the coding actually used, which decoding
      // needs.
      const CFLRecord packed = cfl::encodeBlock(in.data(), uint32_t(in.size()), word);
      ASSERT_TRUE(packed);
      // A best request keeps its preprocessor and resolves only the low half, to one of the three
      // real compressors.
      if ((requested & 0xFFFF) == 0xFFFF) {
        EXPECT_EQ(word & 0xFFFF0000u, requested & 0xFFFF0000u);
        EXPECT_TRUE((word & 0xFFFF) == cfl::kZlib || (word & 0xFFFF) == cfl::kNone ||
                    (word & 0xFFFF) == cfl::kLZO1X);
      } else {
        EXPECT_EQ(word, requested);
      }
      const CFLRecord out = cfl::decodeBlock(packed, word);
      ASSERT_TRUE(out);
      EXPECT_EQ(toBytes(out), in);
    }
  }
}

TEST(Pipeline, StagesRunInOrderAndNeverTouchTheInput) {
  const Bytes in = rampBytes(5000);
  const Bytes copy = in;
  uint32_t word = cfl::kDelta8 | cfl::kZlib;
  const CFLRecord packed = cfl::encodeBlock(in.data(), uint32_t(in.size()), word);
  ASSERT_TRUE(packed);
  EXPECT_EQ(in, copy);
  // Delta8 first, then zlib: the stored form is exactly zlib(delta8(data)).
  EXPECT_EQ(toBytes(packed), encodeWith(cfl::kZlib, encodeWith(cfl::kDelta8, in)));
  // Undoing only zlib gives the delta bytes back.
  const CFLRecord deltas = cfl::decodeBlock(packed, cfl::kZlib);
  EXPECT_EQ(toBytes(deltas), encodeWith(cfl::kDelta8, in));

  uint32_t none = 0;
  const CFLRecord stored = cfl::encodeBlock(in.data(), uint32_t(in.size()), none);
  EXPECT_EQ(toBytes(stored), in);
  // Even with no coding the record is a fresh buffer, not the caller's.
  EXPECT_NE(stored.data.get(), in.data());
}

TEST(Pipeline, UnknownIdsFailAndTheLowByteFallbackOnlyDecodes) {
  const Bytes in = rampBytes(3000);
  // None of these encode: 2 and 0x0104 are not exact compressor ids, and the high fields name no
  // registered stage.
  for (uint32_t bad : {0x00000002u, 0x00000104u, 0x00040001u, 0x01000001u}) {
    uint32_t word = bad;
    EXPECT_FALSE(cfl::encodeBlock(in.data(), uint32_t(in.size()), word)) << std::hex << bad;
  }
  uint32_t word = cfl::kLZO1X;
  const CFLRecord packed = cfl::encodeBlock(in.data(), uint32_t(in.size()), word);
  const CFLRecord viaFallback = cfl::decodeBlock(packed, 0x0104);  // id 4 through its low byte
  ASSERT_TRUE(viaFallback);
  EXPECT_EQ(toBytes(viaFallback), in);
  EXPECT_FALSE(cfl::decodeBlock(packed, 0x0102));       // low byte 2: nothing registered
  EXPECT_FALSE(cfl::decodeBlock(packed, 0x00040004));   // unknown preprocessor
  EXPECT_FALSE(cfl::decodeBlock(packed, 0x02000004));   // unknown third stage
}

TEST(Pipeline, BestPicksTheSmallestAndBreaksTiesByListOrder) {
  // Random bytes: zlib and LZO1X only add; None ties with the deltas and comes first.
  const Bytes noise = randomBytes(8192, 7);
  uint32_t word = cfl::kBest;
  const CFLRecord packed = cfl::encodeBlock(noise.data(), uint32_t(noise.size()), word);
  EXPECT_EQ(word, cfl::kNone);
  // None stores the bytes unchanged, so on noise it ties with the deltas and its record is exactly
  // the input size.
  EXPECT_EQ(packed.size, noise.size());

  // Compressible data: the winner is the smaller of zlib and LZO1X (zlib on a tie).
  const Bytes ramp = rampBytes(40000);
  const size_t zlibSize = encodeWith(cfl::kZlib, ramp).size();
  const size_t lzoSize = encodeWith(cfl::kLZO1X, ramp).size();
  // With Delta16 the choice is made on the delta output, so the expected sizes come from
  // compressing the Delta16 bytes, not the raw ramp.
  word = cfl::kDelta16 | cfl::kBest;
  const Bytes delta = encodeWith(cfl::kDelta16, ramp);
  const size_t zlibDelta = encodeWith(cfl::kZlib, delta).size();
  const size_t lzoDelta = encodeWith(cfl::kLZO1X, delta).size();
  const CFLRecord withDelta = cfl::encodeBlock(ramp.data(), uint32_t(ramp.size()), word);
  // Strict < gives ties to zlib, which comes earlier in the list.
  EXPECT_EQ(word, cfl::kDelta16 | (lzoDelta < zlibDelta ? cfl::kLZO1X : cfl::kZlib));
  EXPECT_EQ(withDelta.size, std::min(zlibDelta, lzoDelta));
  word = cfl::kBest;
  EXPECT_EQ(cfl::encodeBlock(ramp.data(), uint32_t(ramp.size()), word).size,
            std::min(zlibSize, lzoSize));
  EXPECT_EQ(word, lzoSize < zlibSize ? cfl::kLZO1X : cfl::kZlib);
}

TEST(Handlers, DeltaCodesKnownVectors) {
  struct Case {
    uint32_t id;
    Bytes in, coded;
  };
  // Each value becomes its difference from the one before, mod 256: 5 - 10 gives 251, 250 - 5
  // gives 245, 3 - 250 gives 9. Delta16 on little-endian words: 0x0105 - 0x0201 is 0xFF04, stored
  // 04 FF. Delta32: 1 - 0x80000000 is 0x80000001, stored 01 00 00 80.
  const Case cases[] = {
      {cfl::kDelta8, {10, 5, 250, 3}, {10, 251, 245, 9}},
      // Two words coded, the odd fifth byte copied.
      {cfl::kDelta16, {0x01, 0x02, 0x05, 0x01, 0x7F}, {0x01, 0x02, 0x04, 0xFF, 0x7F}},
      {cfl::kDelta32,
       {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0xAA, 0xBB},
       {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0xAA, 0xBB}},
      // Shorter than one word: copied unchanged.
      {cfl::kDelta16, {0x33}, {0x33}},
      {cfl::kDelta32, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cfl::handlerName(c.id));
    EXPECT_EQ(encodeWith(c.id, c.in), c.coded);
    uint8_t* out = nullptr;
    uint32_t size = 0;
    // Decoding the coded bytes must give the input back, so each case checks both directions.
    cfl::find(c.id)->decode(c.coded.data(), out, uint32_t(c.coded.size()), size);
    EXPECT_EQ(Bytes(out, out + size), c.in);
    delete[] out;
  }
}

// A zlib record whose header states `unpacked` over the stream of `data`.
Bytes zlibRecord(const Bytes& data, uint32_t unpacked) {
  // Only the size word at the front is overwritten; the compressed stream after it stays intact.
  Bytes rec = encodeWith(cfl::kZlib, data);
  putLE32(rec.data(), unpacked);
  return rec;
}

TEST(Handlers, ZlibKeepsWhatFitsAndWhatArrives) {
  const Bytes data = rampBytes(1000);
  // Stated size smaller than the stream: exactly that many bytes (zlib's buffer error accepted).
  Bytes rec = zlibRecord(data, 600);
  CFLRecord out = cfl::decodeBlock(rec.data(), uint32_t(rec.size()), cfl::kZlib);
  ASSERT_TRUE(out);
  EXPECT_EQ(toBytes(out), Bytes(data.begin(), data.begin() + 600));
  // Stated size larger: the bytes the stream holds.
  rec = zlibRecord(data, 1500);
  out = cfl::decodeBlock(rec.data(), uint32_t(rec.size()), cfl::kZlib);
  ASSERT_TRUE(out);
  EXPECT_EQ(toBytes(out), data);
  // A cut stream, a corrupt stream, a record shorter than its header, an impossible size.
  rec = zlibRecord(data, 1000);
  EXPECT_FALSE(cfl::decodeBlock(rec.data(), uint32_t(rec.size() / 2), cfl::kZlib));
  Bytes corrupt = rec;
  // Byte 4 is the first byte after the size word, the start of the zlib stream itself.
  corrupt[4] ^= 0xFF;
  EXPECT_FALSE(cfl::decodeBlock(corrupt.data(), uint32_t(corrupt.size()), cfl::kZlib));
  EXPECT_FALSE(cfl::decodeBlock(rec.data(), 3, cfl::kZlib));
  rec = zlibRecord(data, 0xFFFFFFF0u);
  EXPECT_FALSE(cfl::decodeBlock(rec.data(), uint32_t(rec.size()), cfl::kZlib));
}

TEST(Handlers, LZO1XNeedsExactlyTheStatedSize) {
  const Bytes data = rampBytes(5000);
  Bytes rec = encodeWith(cfl::kLZO1X, data);
  // The LZO1X record also begins with the unpacked size, 5000 here.
  ASSERT_EQ(rec[0] | rec[1] << 8 | rec[2] << 16 | rec[3] << 24, 5000);
  // Any stated size other than the true one fails, larger or smaller, as do a record one byte
  // short and one too short for its size word.
  for (uint32_t stated : {4999u, 5001u, 0u, 0xFFFFFFFFu}) {
    putLE32(rec.data(), stated);
    EXPECT_FALSE(cfl::decodeBlock(rec.data(), uint32_t(rec.size()), cfl::kLZO1X)) << stated;
  }
  putLE32(rec.data(), 5000);
  EXPECT_FALSE(cfl::decodeBlock(rec.data(), uint32_t(rec.size() - 1), cfl::kLZO1X));
  EXPECT_FALSE(cfl::decodeBlock(rec.data(), 3, cfl::kLZO1X));
  // Incompressible input still round-trips (the output bound covers LZO's worst case).
  const Bytes noise = randomBytes(100000, 3);
  const Bytes packed = encodeWith(cfl::kLZO1X, noise);
  const CFLRecord back = cfl::decodeBlock(packed.data(), uint32_t(packed.size()), cfl::kLZO1X);
  ASSERT_TRUE(back);
  EXPECT_EQ(toBytes(back), noise);
}

TEST(Handlers, DescribeWordNamesTheStagesThatDecode) {
  char text[64];
  // The preprocessor's name comes first, joined by '+'; a word with no preprocessor shows only the
  // compressor, even through the low-byte fallback.
  EXPECT_STREQ(cfl::describeWord(0x00010001, text, sizeof text), "Delta8+ZLIB");
  EXPECT_STREQ(cfl::describeWord(0x0104, text, sizeof text), "LZO1X");
  // Compressor 0 with an unregistered top byte: that stage shows as Unknown after the compressor's
  // name.
  EXPECT_STREQ(cfl::describeWord(0x05000000, text, sizeof text), "None+Unknown");
}

}  // namespace
