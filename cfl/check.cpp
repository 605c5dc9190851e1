// Strict decoding: each stage of a compression word checked as far as its coding allows.
#include "cfl/check.h"

#include <lzo/lzo1x.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace cfl {
namespace {

// The same bounds as the handlers: a stored size no packed stream of this length could reach is
// refused before anything is allocated.
constexpr uint64_t kZlibMaxRatio = 1032;
// With 10 packed bytes after the size word, an LZO1X record may claim at most 10 × 256 + 64 = 2624
// bytes and a zlib record 10 × 1032 + 64 = 10384.
constexpr uint64_t kLZOMaxRatio = 256;
constexpr uint64_t kSlack = 64;

uint32_t getLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Zero-padded uppercase with a 0x prefix: hex(0x10000, 8) gives "0x00010000", well inside the
// 16-byte buffer.
std::string hex(uint32_t v, int digits) {
  char text[16];
  snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

// Sets the reason and returns a record with null data, so a failing check can hand back its result
// in one statement.
CFLRecord refuse(std::string& why, std::string reason) {
  why = std::move(reason);
  return {};
}

// The stored size U of a Zlib or LZO1X record, if its packed bytes could make it.
bool storedSize(const uint8_t* in, uint32_t size, uint64_t maxRatio, const char* what,
                uint32_t& unpacked, std::string& why) {
  // The length test comes first, so size - 4 below never wraps; the comma expression sets the
  // reason and then yields false.
  if (size < 4) return why = std::string(what) + " record shorter than its 4-byte size", false;
  unpacked = getLE32(in);
  if (unpacked > (uint64_t(size) - 4) * maxRatio + kSlack) {
    why = std::string(what) + " stored size " + std::to_string(unpacked) + " is more than " +
          std::to_string(size - 4) + " packed bytes can make";
    return false;
  }
  return true;
}

// Inflates the whole stream in one call with Z_FINISH, then sorts the outcome: exact end, trailing
// packed bytes, damage, a stream longer than the stored size, or one cut short.
CFLRecord checkZlib(const uint8_t* in, uint32_t size, std::string& why) {
  uint32_t unpacked = 0;
  if (!storedSize(in, size, kZlibMaxRatio, "zlib", unpacked, why)) return {};
  // One byte of room beyond the stored size shows a stream that goes on past it.
  std::unique_ptr<uint8_t[]> out(new uint8_t[uint64_t(unpacked) + 1]);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return refuse(why, "zlib cannot start");
  z.next_in = const_cast<Bytef*>(in + 4);
  z.avail_in = size - 4;
  z.next_out = out.get();
  z.avail_out = unpacked + 1;
  const int result = inflate(&z, Z_FINISH);
  const uint64_t produced = z.total_out;
  const uint32_t left = z.avail_in;
  const std::string message = z.msg ? z.msg : "";
  inflateEnd(&z);
  const std::string stored = std::to_string(unpacked);
  if (result == Z_STREAM_END) {
    if (produced != unpacked)
      return refuse(why, "zlib stream ends after " + std::to_string(produced) + " of " + stored +
                             " bytes");
    if (left)
      return refuse(why, std::to_string(left) + " packed bytes follow the end of the zlib stream");
    CFLRecord record;
    record.size = unpacked;
    record.data = std::move(out);
    return record;
  }
  if (result == Z_DATA_ERROR)
    return refuse(why, "zlib stream damaged (" + (message.empty() ? "data error" : message) + ")");
  // Only the spare byte past the stored size can push the count over it, so the stream holds more
  // data than the directory says. Damage is reported before this.
  if (produced > unpacked)
    return refuse(why, "zlib stream runs past its stored size of " + stored + " bytes");
  // The input ran out before the end marker while the output still had room.
  if (result == Z_BUF_ERROR || result == Z_OK)
    return refuse(why, "zlib stream cut short after " + std::to_string(produced) + " of " + stored +
                           " bytes");
  return refuse(why, "zlib error " + std::to_string(result));
}

// Unlike the zlib check, no spare byte is allocated: the safe decompressor itself reports a stream
// that goes past the stored size as an output overrun.
CFLRecord checkLZO1X(const uint8_t* in, uint32_t size, std::string& why) {
  uint32_t unpacked = 0;
  if (!storedSize(in, size, kLZOMaxRatio, "LZO1X", unpacked, why)) return {};
  if (lzo_init() != LZO_E_OK) return refuse(why, "LZO cannot start");
  std::unique_ptr<uint8_t[]> out(new uint8_t[unpacked]);
  lzo_uint produced = unpacked;
  const int result = lzo1x_decompress_safe(in + 4, size - 4, out.get(), &produced, nullptr);
  const std::string stored = std::to_string(unpacked);
  switch (result) {
    // A clean end that produced fewer bytes than stored is still refused.
    case LZO_E_OK:
      if (produced != unpacked)
        return refuse(why, "LZO1X stream ends after " + std::to_string(produced) + " of " + stored +
                               " bytes");
      break;
    case LZO_E_OUTPUT_OVERRUN:
      return refuse(why, "LZO1X stream runs past its stored size of " + stored + " bytes");
    case LZO_E_INPUT_NOT_CONSUMED:
      return refuse(why, "packed bytes follow the end of the LZO1X stream");
    case LZO_E_INPUT_OVERRUN:
    case LZO_E_EOF_NOT_FOUND:
      return refuse(why, "LZO1X stream cut short (no end marker within its packed bytes)");
    case LZO_E_LOOKBEHIND_OVERRUN:
      return refuse(why, "LZO1X stream damaged (a match reaches before the start)");
    default:
      return refuse(why, "LZO1X stream damaged (error " + std::to_string(result) + ")");
  }
  CFLRecord record;
  record.size = unpacked;
  record.data = std::move(out);
  return record;
}

// Runs a handler's decode over `current`, replacing it with the output.
bool decodeStage(CFLRH* handler, CFLRecord& current) {
  // On failure `current` keeps its block; on success the old block is freed only after the new one
  // exists.
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  handler->decode(current.data.get(), out, current.size, outSize);
  if (!out) return false;
  current.data.reset(out);
  current.size = outSize;
  return true;
}

}  // namespace

// Works on its own copy of the packed bytes, so every stage owns the block it replaces. It undoes
// the stages in reverse coding order: third stage, then compressor, then preprocessor. Zlib and
// LZO1X get their strict checks, None passes the copy through, and the result must finally match
// `expectedSize`. On failure `why` holds the reason.
CFLRecord checkBlock(const uint8_t* packed, uint32_t packedSize, uint32_t word,
                     uint32_t expectedSize, std::string& why) {
  CFLRecord current;
  current.size = packedSize;
  current.data.reset(new uint8_t[packedSize]);
  if (packedSize) memcpy(current.data.get(), packed, packedSize);

  if (const uint32_t third = word & kThirdStageMask) {
    CFLRH* h = find(third);
    if (!h) return refuse(why, "third stage " + hex(third, 8) + " has no handler");
    if (!decodeStage(h, current)) return refuse(why, std::string(h->name) + " stage does not decode");
  }

  const uint32_t compressor = word & kCompressorMask;
  if (compressor == kZlib) {
    // The check reads from current's own block, which the move assignment frees only after the
    // check has returned.
    current = checkZlib(current.data.get(), current.size, why);
  } else if (compressor == kLZO1X) {
    current = checkLZO1X(current.data.get(), current.size, why);
  } else if (compressor != kNone) {
    // The reader falls back to the id's low byte; a writer never stores such a word.
    if (compressor != kBest && find(compressor & 0xFFu))
      return refuse(why, "compressor " + hex(compressor, 4) + " is not a registered id (" +
                             handlerName(compressor & 0xFFu) + " only through its low byte)");
    // Also reached for kBest, which is an encoder request and never a stored handler, and for an
    // id such as 0x0007 whose low byte is unregistered as well.
    return refuse(why, "compressor " + hex(compressor, 4) + " has no handler");
  }
  // A failed zlib or LZO1X check has already set `why`.
  if (!current) return {};

  if (const uint32_t pre = word & kPreprocessorMask) {
    CFLRH* h = find(pre);
    if (!h) return refuse(why, "preprocessor " + hex(pre, 8) + " has no handler");
    // The preprocessor's input is kept so that its decoded output can be encoded again and
    // compared byte for byte. A delta stage that does not give back the same size and bytes is
    // refused.
    CFLRecord input;
    input.size = current.size;
    input.data.reset(new uint8_t[current.size]);
    if (current.size) memcpy(input.data.get(), current.data.get(), current.size);
    if (!decodeStage(h, current)) return refuse(why, std::string(h->name) + " stage does not decode");
    uint8_t* again = nullptr;
    uint32_t againSize = 0;
    h->encode(current.data.get(), again, current.size, againSize);
    std::unique_ptr<uint8_t[]> owned(again);
    if (!again || current.size != input.size || againSize != input.size ||
        (input.size && memcmp(again, input.data.get(), input.size) != 0))
      return refuse(why, std::string(h->name) + " stage does not reverse cleanly");
  }

  // `expectedSize` is the unpacked size the caller holds for this block, compared only after every
  // stage has decoded.
  if (current.size != expectedSize)
    return refuse(why, "decodes to " + std::to_string(current.size) + " bytes, stored size " +
                           std::to_string(expectedSize));
  return current;
}

}  // namespace cfl
