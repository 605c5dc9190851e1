// The exact-length fitting routine on small synthetic payloads.
#include <gtest/gtest.h>

#include "tools/mkdata/mkdata.h"
#include "tools/mkdata/mkmath.h"

namespace {

using mkdata::Bytes;

// A compressible ramp with `knob` bytes of noise written over its start.
Bytes noisyRamp(long knob, size_t size = 20000) {
  // Byte i is i/64, so the value steps up every 64 bytes and wraps at 256; byte 130 is 2. The
  // first `knob` bytes are replaced by hash values, and a knob past the size stops at the size.
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i / 64) & 0xFF);
  for (long i = 0; i < knob && static_cast<size_t>(i) < size; ++i)
    b[static_cast<size_t>(i)] = static_cast<uint8_t>(mkdata::m::hash(static_cast<uint32_t>(i)));
  return b;
}

TEST(FitPacked, HitsTheExactLengthAndReturnsAStreamThatUnpacksToThePayload) {
  // Gives the pack sizes with no noise and with all noise, which bound the targets that can be
  // reached.
  const size_t low = mkdata::lzoPack(noisyRamp(0)).size();
  const size_t high = mkdata::lzoPack(noisyRamp(20000)).size();
  ASSERT_LT(low + 1000, high);
  // Tries targets 40 bytes inside each end and one in the middle. Each must be hit exactly within
  // maxCompressions, the payload must be rebuilt from the returned knob, and the stream must
  // decode back into it.
  for (size_t target : {low + 40, (low + high) / 2, high - 40}) {
    mkdata::FitParams params;
    params.targetPacked = target;
    params.capacity = 20000;
    params.knobMin = 0;
    params.knobMax = 20000;
    params.knobGuess = 100;
    params.bytesPerStep = 1.0;
    mkdata::FitResult r = mkdata::fitPacked([](long k) { return noisyRamp(k); }, params);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.packed.size(), target);
    EXPECT_LE(r.compressions, params.maxCompressions);
    EXPECT_EQ(r.payload, noisyRamp(r.knob));
    Bytes out;
    ASSERT_TRUE(mkdata::lzoUnpack(r.packed, params.capacity, out));
    EXPECT_EQ(out, r.payload);
  }
}

TEST(FitPacked, ReportsTargetsOutOfReachAndOversizedPayloads) {
  mkdata::FitParams params;
  // Even knob 0 packs larger than 50 bytes, so the target is out of range.
  params.targetPacked = 50;  // even the plain ramp packs larger
  params.capacity = 20000;
  params.knobMax = 20000;
  params.knobGuess = 5000;
  mkdata::FitResult r = mkdata::fitPacked([](long k) { return noisyRamp(k); }, params);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("outside"), std::string::npos) << r.error;

  // The params are reused with a capacity smaller than the 20000-byte payload, so the failure is
  // reported against the capacity.
  params.targetPacked = 1000;
  params.capacity = 100;
  r = mkdata::fitPacked([](long k) { return noisyRamp(k); }, params);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("capacity"), std::string::npos) << r.error;
}

TEST(Lzo, UnpackRefusesAStreamLargerThanTheCapacity) {
  Bytes payload = noisyRamp(300, 4000);
  Bytes packed = mkdata::lzoPack(payload);
  Bytes out;
  EXPECT_TRUE(mkdata::lzoUnpack(packed, 4000, out));
  // One byte short of the 4000-byte payload is enough for the unpacking to be refused.
  EXPECT_FALSE(mkdata::lzoUnpack(packed, 3999, out));
}

}  // namespace
