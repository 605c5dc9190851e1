// The strict member check and the SHA-256 behind `cfl verify`.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cfl/check.h"
#include "cfl/sha256.h"

namespace {

TEST(Sha256, KnownDigests) {
  // The first three are the standard's own examples; the rest sit on the padding boundaries
  // (55 bytes leave room for the length in the last block, 56 do not) and were computed with an
  // independent implementation.
  struct Row {
    std::string input;
    const char* digest;
  };
  const Row rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
  };
  for (const Row& r : rows) EXPECT_EQ(cfl::sha256Hex(r.input.data(), r.input.size()), r.digest);
}

// One million 'a' bytes fed in pieces smaller than, equal to, one over, and many times the 64-byte
// block; every piece size must give the same digest as hashing it whole.
TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  const std::string million(1000000, 'a');
  for (size_t piece : {1u, 7u, 63u, 64u, 65u, 4096u}) {
    cfl::Sha256 h;
    for (size_t at = 0; at < million.size(); at += piece)
      h.update(million.data() + at, std::min(piece, million.size() - at));
    uint8_t d[32];
    h.finish(d);
    char text[65];
    // Each snprintf of size 3 writes two hex digits and a terminator; the next call overwrites
    // that terminator, so the last call leaves text[64] as the end of the 64-digit string.
    for (int i = 0; i < 32; ++i) snprintf(text + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(text, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0")
        << "pieces of " << piece;
  }
}

// Deterministic bytes, so each run checks the same input without a random generator; every 13th
// byte also gets 0x5A mixed in.
std::vector<uint8_t> sample(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 7) ^ (i >> 5) ^ (i % 13 == 0 ? 0x5A : 0));
  return v;
}

// A failed encode is reported and gives an empty vector, so the caller's check still runs and
// fails instead of reading a null record.
std::vector<uint8_t> encode(const std::vector<uint8_t>& data, uint32_t word) {
  const CFLRecord r = cfl::encodeBlock(data.data(), uint32_t(data.size()), word);
  EXPECT_TRUE(r);
  return r ? std::vector<uint8_t>(r.data.get(), r.data.get() + r.size) : std::vector<uint8_t>{};
}

// 3001 bytes is odd and not a multiple of 4, so the 16- and 32-bit delta stages also have a tail
// to carry; the strict check must accept each coding and hand back the original bytes.
TEST(CheckBlock, EveryCodingOfAWholeRecordPasses) {
  const std::vector<uint8_t> data = sample(3001);
  for (uint32_t word : {cfl::kNone, cfl::kZlib, cfl::kLZO1X, cfl::kDelta8 | cfl::kZlib,
                        cfl::kDelta16 | cfl::kLZO1X, cfl::kDelta32 | cfl::kNone}) {
    const std::vector<uint8_t> packed = encode(data, word);
    std::string why;
    // The last argument is the size the directory records for the member; here it is the true
    // length.
    const CFLRecord out = cfl::checkBlock(packed.data(), uint32_t(packed.size()), word, 3001, why);
    ASSERT_TRUE(out) << std::hex << word << ": " << why;
    EXPECT_EQ(std::vector<uint8_t>(out.data.get(), out.data.get() + out.size), data);
  }
}

// Damage the reader lets through (or that a size check alone cannot see), each with its reason.
TEST(CheckBlock, RefusesWhatTheReaderWouldAccept) {
  const std::vector<uint8_t> data = sample(2000);
  struct Row {
    const char* what;
    uint32_t word;
    uint32_t expected;  // the directory's size
    void (*damage)(std::vector<uint8_t>&);
    const char* says;
  };
  // The stored size sits little-endian at the front of the record, so setting the first two bytes
  // to 0xE8, 0x03 makes it 1000, half of what the stream holds.
  const Row rows[] = {
      // The reader keeps the first 1000 bytes (buffer error) and never reaches the checksum.
      {"zlib stream longer than its stored size", cfl::kZlib, 1000,
       [](std::vector<uint8_t>& p) { p[0] = 0xE8, p[1] = 0x03; }, "runs past its stored size"},
      {"bytes after the zlib stream", cfl::kZlib, 2000,
       [](std::vector<uint8_t>& p) { p.push_back(0); }, "follow the end of the zlib stream"},
      {"zlib checksum wrong", cfl::kZlib, 2000, [](std::vector<uint8_t>& p) { p.back() ^= 1; },
       "incorrect data check"},
      {"zlib stream cut short", cfl::kZlib, 2000, [](std::vector<uint8_t>& p) { p.resize(p.size() - 6); },
       "cut short"},
      {"bytes after the LZO1X stream", cfl::kLZO1X, 2000,
       [](std::vector<uint8_t>& p) { p.push_back(0); }, "follow the end of the LZO1X stream"},
      {"LZO1X stream cut short", cfl::kLZO1X, 2000, [](std::vector<uint8_t>& p) { p.resize(p.size() - 3); },
       "LZO1X stream"},
      {"LZO1X stream longer than its stored size", cfl::kLZO1X, 1000,
       [](std::vector<uint8_t>& p) { p[0] = 0xE8, p[1] = 0x03; }, "runs past its stored size"},
      {"stored size other than the directory's", cfl::kNone, 1999, [](std::vector<uint8_t>&) {},
       "decodes to 2000 bytes, stored size 1999"},
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> packed = encode(data, r.word);
    r.damage(packed);
    std::string why;
    EXPECT_FALSE(cfl::checkBlock(packed.data(), uint32_t(packed.size()), r.word, r.expected, why))
        << r.what;
    // Each row matches only a fragment of the reason, not its whole text.
    EXPECT_NE(why.find(r.says), std::string::npos) << r.what << ": " << why;
  }
}

TEST(CheckBlock, RefusesWordsNoWriterStores) {
  const std::vector<uint8_t> data = sample(500);
  const std::vector<uint8_t> packed = encode(data, cfl::kLZO1X);
  std::string why;
  // 0x0104 reads as LZO1X only through the reader's low-byte fallback.
  EXPECT_FALSE(cfl::checkBlock(packed.data(), uint32_t(packed.size()), 0x0104, 500, why));
  EXPECT_NE(why.find("low byte"), std::string::npos) << why;
  // Best is only ever a request: the writer stores the coding it chose, so a stored word that
  // still says best is refused.
  EXPECT_FALSE(cfl::checkBlock(packed.data(), uint32_t(packed.size()), cfl::kBest, 500, why));
  // A nonzero top byte is refused with a reason that names the third stage.
  EXPECT_FALSE(cfl::checkBlock(packed.data(), uint32_t(packed.size()), 0x01000004u, 500, why));
  EXPECT_NE(why.find("third stage"), std::string::npos) << why;
}

}  // namespace
