// The six handlers, the registry and the pipelines.
//
// All six instances live in this one file so that they are constructed in a known order (and are
// linked whenever the registry is): Delta16, Delta32, Delta8, LZO1X, None, Zlib. Each inserts
// itself at the front, so every walk of the registry runs Zlib, None, LZO1X, Delta8, Delta32,
// Delta16.
#include "cfl/cflrh.h"

#include <lzo/lzo1x.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constinit CFLRH* g_registry = nullptr;

// Deflate cannot expand more than 1032:1 (a 258-byte match in 2 bits), LZO1X not more than 255:1
// (each extra length byte adds at most 255). A stored unpacked size beyond that cannot be honest,
// so a damaged header never makes us allocate more than the packed bytes could ever give.
constexpr uint64_t kZlibMaxRatio = 1032;
constexpr uint64_t kLZOMaxRatio = 256;
constexpr uint64_t kSlack = 64;

void fail(uint8_t*& output, uint32_t& outputSize) {
  output = nullptr;
  outputSize = 0;
}

uint32_t getLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Delta coding over little-endian words of W bytes; a trailing partial word is copied unchanged.
template <int W>
uint32_t loadWord(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < W; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

template <int W>
void storeWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < W; ++i) p[i] = uint8_t(v >> (8 * i));
}

template <int W>
void deltaCode(const uint8_t* input, uint8_t*& output, uint32_t size, uint32_t& outputSize,
               bool decode) {
  constexpr uint32_t mask = W == 4 ? 0xFFFFFFFFu : (1u << (8 * W)) - 1;
  uint8_t* out = new uint8_t[size];
  if (size) memcpy(out, input, size);
  const uint32_t words = size / W;
  uint32_t previous = words ? loadWord<W>(input) : 0;  // the input word before, or the output
  for (uint32_t j = 1; j < words; ++j) {
    const uint32_t v = loadWord<W>(input + j * W);
    if (decode) {
      previous = (v + previous) & mask;
      storeWord<W>(out + j * W, previous);
    } else {
      storeWord<W>(out + j * W, (v - previous) & mask);
      previous = v;
    }
  }
  output = out;
  outputSize = size;
}

}  // namespace

CFLRH::CFLRH(uint32_t handlerId, const char* handlerName, const char* handlerDescription)
    : next(g_registry), description(handlerDescription), name(handlerName), id(handlerId) {
  g_registry = this;
}

CFLRH::~CFLRH() {
  for (CFLRH** link = &g_registry; *link; link = &(*link)->next) {
    if (*link == this) {
      *link = next;
      break;
    }
  }
}

void CFLRH::configure(uint32_t) {}

// --- None ---

CFLRH_None::CFLRH_None() : CFLRH(cfl::kNone, "None", "No compression") {}

void CFLRH_None::encode(const uint8_t* input, uint8_t*& output, uint32_t inputSize,
                        uint32_t& outputSize) {
  output = new uint8_t[inputSize];
  if (inputSize) memcpy(output, input, inputSize);
  outputSize = inputSize;
}

void CFLRH_None::decode(const uint8_t* input, uint8_t*& output, uint32_t inputSize,
                        uint32_t& outputSize) {
  encode(input, output, inputSize, outputSize);
}

// --- Zlib: 4-byte unpacked size, then the zlib stream ---

CFLRH_Zlib::CFLRH_Zlib()
    : CFLRH(cfl::kZlib, "ZLIB", "ZLIB general purpose data compression library (deflate)") {}

void CFLRH_Zlib::encode(const uint8_t* input, uint8_t*& output, uint32_t inputSize,
                        uint32_t& outputSize) {
  // trunc(size x 1.01) + 12 in single precision, never below what zlib itself says it may need.
  const uint64_t wanted = uint64_t(float(inputSize) * 1.01f) + 12;
  const uint64_t capacity = std::max<uint64_t>(wanted, compressBound(inputSize));
  if (capacity + 4 > 0xFFFFFFFFu) return fail(output, outputSize);
  uint8_t* packed = new uint8_t[capacity + 4];
  uLongf streamLength = uLongf(capacity);
  if (::compress(packed + 4, &streamLength, input, inputSize) != Z_OK) {
    delete[] packed;
    return fail(output, outputSize);
  }
  putLE32(packed, inputSize);
  output = packed;
  outputSize = uint32_t(streamLength + 4);
}

void CFLRH_Zlib::decode(const uint8_t* input, uint8_t*& output, uint32_t inputSize,
                        uint32_t& outputSize) {
  if (inputSize < 4) return fail(output, outputSize);
  const uint32_t unpacked = getLE32(input);
  if (unpacked > (uint64_t(inputSize) - 4) * kZlibMaxRatio + kSlack) return fail(output, outputSize);
  uint8_t* out = new uint8_t[unpacked];
  uLongf produced = unpacked;
  const int result = ::uncompress(out, &produced, input + 4, inputSize - 4);
  // A buffer error means the output filled up before the stream ended: keep what fitted.
  if (result != Z_OK && result != Z_BUF_ERROR) {
    delete[] out;
    return fail(output, outputSize);
  }
  if (produced != unpacked) {
    uint8_t* exact = new uint8_t[produced];
    memcpy(exact, out, produced);
    delete[] out;
    out = exact;
  }
  output = out;
  outputSize = uint32_t(produced);
}

// --- LZO1X: 4-byte unpacked size, then the LZO1X stream ---

CFLRH_LZO1X::CFLRH_LZO1X() : CFLRH(cfl::kLZO1X, "LZO1X", m_description) {
  snprintf(m_description, sizeof m_description,
           "LZO real-time data compression library (v%s, %s), LZO1X-999 packing",
           lzo_version_string(), lzo_version_date());
}

void CFLRH_LZO1X::encode(const uint8_t* input, uint8_t*& output, uint32_t inputSize,
                         uint32_t& outputSize) {
  if (lzo_init() != LZO_E_OK) return fail(output, outputSize);
  // The library's own worst case for incompressible input (in + in/16 + 64 + 3) covers the
  // smaller in + in/64 + 19 estimate; the compressor does not check its output bound.
  const uint64_t capacity = uint64_t(inputSize) + inputSize / 16 + 64 + 3;
  if (capacity + 4 > 0xFFFFFFFFu) return fail(output, outputSize);
  uint8_t* packed = new uint8_t[capacity + 4];
  uint8_t* work = new uint8_t[LZO1X_999_MEM_COMPRESS + 16];
  auto* aligned = reinterpret_cast<lzo_voidp>((reinterpret_cast<uintptr_t>(work) + 15) & ~uintptr_t(15));
  lzo_uint packedLength = lzo_uint(capacity);
  const int result = lzo1x_999_compress(input, inputSize, packed + 4, &packedLength, aligned);
  delete[] work;
  if (result != LZO_E_OK || packedLength > capacity) {
    delete[] packed;
    return fail(output, outputSize);
  }
  putLE32(packed, inputSize);
  output = packed;
  outputSize = uint32_t(packedLength + 4);
}

void CFLRH_LZO1X::decode(const uint8_t* input, uint8_t*& output, uint32_t inputSize,
                         uint32_t& outputSize) {
  if (inputSize < 4) return fail(output, outputSize);
  const uint32_t unpacked = getLE32(input);
  if (unpacked > (uint64_t(inputSize) - 4) * kLZOMaxRatio + kSlack) return fail(output, outputSize);
  if (lzo_init() != LZO_E_OK) return fail(output, outputSize);
  uint8_t* out = new uint8_t[unpacked];
  lzo_uint produced = unpacked;
  // The safe decompressor stops at the end of the output instead of writing past it.
  const int result = lzo1x_decompress_safe(input + 4, inputSize - 4, out, &produced, nullptr);
  if (result != LZO_E_OK || produced != unpacked) {
    delete[] out;
    return fail(output, outputSize);
  }
  output = out;
  outputSize = unpacked;
}

// --- Deltas ---

CFLRH_Delta8::CFLRH_Delta8() : CFLRH(cfl::kDelta8, "Delta8", "8-bit delta encoding") {}
void CFLRH_Delta8::encode(const uint8_t* in, uint8_t*& out, uint32_t size, uint32_t& outSize) {
  deltaCode<1>(in, out, size, outSize, false);
}
void CFLRH_Delta8::decode(const uint8_t* in, uint8_t*& out, uint32_t size, uint32_t& outSize) {
  deltaCode<1>(in, out, size, outSize, true);
}

CFLRH_Delta16::CFLRH_Delta16() : CFLRH(cfl::kDelta16, "Delta16", "16-bit delta encoding") {}
void CFLRH_Delta16::encode(const uint8_t* in, uint8_t*& out, uint32_t size, uint32_t& outSize) {
  deltaCode<2>(in, out, size, outSize, false);
}
void CFLRH_Delta16::decode(const uint8_t* in, uint8_t*& out, uint32_t size, uint32_t& outSize) {
  deltaCode<2>(in, out, size, outSize, true);
}

CFLRH_Delta32::CFLRH_Delta32() : CFLRH(cfl::kDelta32, "Delta32", "32-bit delta encoding") {}
void CFLRH_Delta32::encode(const uint8_t* in, uint8_t*& out, uint32_t size, uint32_t& outSize) {
  deltaCode<4>(in, out, size, outSize, false);
}
void CFLRH_Delta32::decode(const uint8_t* in, uint8_t*& out, uint32_t size, uint32_t& outSize) {
  deltaCode<4>(in, out, size, outSize, true);
}

// The registered instances, in construction order.
namespace {
CFLRH_Delta16 g_delta16;
CFLRH_Delta32 g_delta32;
CFLRH_Delta8 g_delta8;
CFLRH_LZO1X g_lzo1x;
CFLRH_None g_none;
CFLRH_Zlib g_zlib;
}  // namespace

// --- Registry ---

namespace cfl {

CFLRH* find(uint32_t id) {
  for (CFLRH* h = g_registry; h; h = h->next)
    if (h->id == id) return h;
  return nullptr;
}

const char* handlerName(uint32_t id) {
  if (id == kBest) return "best";
  const CFLRH* h = find(id);
  return h ? h->name : "Unknown";
}

const char* handlerDescription(uint32_t id) {
  if (id == kBest) return "Finds the best compressor by testing them all";
  const CFLRH* h = find(id);
  return h ? h->description : "Unknown";
}

void forEachHandler(HandlerCallback callback, void* context) {
  for (CFLRH* h = g_registry; h; h = h->next) callback(context, h->id, h->description, h->name);
}

CFLRH* setParameter(uint32_t id, uint32_t value) {
  CFLRH* h = find(id);
  if (h) h->parameter = value;
  return h;
}

CFLRH* configure(uint32_t id, uint32_t value) {
  CFLRH* h = find(id);
  if (h) h->configure(value);
  return h;
}

namespace {

// One stage: the current block becomes the handler's output. The caller's input (`owned` null)
// is never freed; an intermediate block is freed as soon as the next one exists.
bool runStage(CFLRH* handler, bool decode, const uint8_t*& current, uint32_t& size,
              std::unique_ptr<uint8_t[]>& owned) {
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  if (decode)
    handler->decode(current, out, size, outSize);
  else
    handler->encode(current, out, size, outSize);
  if (!out) return false;
  owned.reset(out);
  current = out;
  size = outSize;
  return true;
}

CFLRecord finishRecord(const uint8_t* data, uint32_t size, std::unique_ptr<uint8_t[]>& owned) {
  CFLRecord record;
  if (!owned) {  // no stage ran: hand back a copy, never the caller's block
    owned.reset(new uint8_t[size]);
    if (size) memcpy(owned.get(), data, size);
  }
  record.size = size;
  record.data = std::move(owned);
  return record;
}

}  // namespace

CFLRecord encodeBlock(const void* data, uint32_t size, uint32_t& word) {
  const uint8_t* current = static_cast<const uint8_t*>(data);
  std::unique_ptr<uint8_t[]> owned;

  if (word & kPreprocessorMask) {
    CFLRH* h = find(word & kPreprocessorMask);
    if (!h || !runStage(h, false, current, size, owned)) return {};
  }

  if ((word & kCompressorMask) == kBest) {
    std::unique_ptr<uint8_t[]> best;
    uint32_t bestSize = 0xFFFFFFFFu;
    uint32_t bestId = 0;
    for (CFLRH* h = g_registry; h; h = h->next) {
      uint8_t* out = nullptr;
      uint32_t outSize = 0;
      h->encode(current, out, size, outSize);
      if (!out) continue;
      if (outSize < bestSize) {  // strictly smaller: ties go to the handler met first
        best.reset(out);
        bestSize = outSize;
        bestId = h->id;
      } else {
        delete[] out;
      }
    }
    if (!best) return {};
    owned = std::move(best);
    current = owned.get();
    size = bestSize;
    word = (word & ~kCompressorMask) | bestId;
  } else {
    CFLRH* h = find(word & kCompressorMask);
    if (!h || !runStage(h, false, current, size, owned)) return {};
  }

  if (word & kThirdStageMask) {
    CFLRH* h = find(word & kThirdStageMask);
    if (!h || !runStage(h, false, current, size, owned)) return {};
  }
  return finishRecord(current, size, owned);
}

CFLRecord decodeBlock(const uint8_t* packed, uint32_t packedSize, uint32_t word) {
  const uint8_t* current = packed;
  uint32_t size = packedSize;
  std::unique_ptr<uint8_t[]> owned;

  if (word & kThirdStageMask) {
    CFLRH* h = find(word & kThirdStageMask);
    if (!h || !runStage(h, true, current, size, owned)) return {};
  }
  // An id that is not registered as a whole falls back to its low byte.
  CFLRH* compressor = find(word & kCompressorMask);
  if (!compressor) compressor = find(word & 0xFFu);
  if (!compressor || !runStage(compressor, true, current, size, owned)) return {};
  if (word & kPreprocessorMask) {
    CFLRH* h = find(word & kPreprocessorMask);
    if (!h || !runStage(h, true, current, size, owned)) return {};
  }
  return finishRecord(current, size, owned);
}

char* describeWord(uint32_t word, char* out, size_t capacity) {
  if (!capacity) return out;
  const uint32_t pre = word & kPreprocessorMask;
  const uint32_t third = word & kThirdStageMask;
  uint32_t comp = word & kCompressorMask;
  if (comp != kBest && !find(comp) && find(comp & 0xFFu)) comp &= 0xFFu;  // how it decodes
  int n = 0;
  if (pre) n = snprintf(out, capacity, "%s+", handlerName(pre));
  if (n >= 0 && size_t(n) < capacity) n += snprintf(out + n, capacity - n, "%s", handlerName(comp));
  if (third && n >= 0 && size_t(n) < capacity)
    snprintf(out + n, capacity - n, "+%s", handlerName(third));
  return out;
}

}  // namespace cfl
