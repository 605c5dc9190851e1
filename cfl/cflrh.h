// Compression handlers, their registry and the encode/decode pipelines.
//
// A 32-bit compression word chains up to three stages: bits 0-15 pick the compressor (0xFFFF asks
// the encoder to try them all), bits 16-23 a preprocessor run before it, bits 24-31 a third stage
// run after it. Each stage is a handler registered under its numeric id.
#pragma once

#include <cstdint>
#include <memory>

namespace cfl {

constexpr uint32_t kCompressorMask = 0x0000FFFFu;
constexpr uint32_t kPreprocessorMask = 0x00FF0000u;
constexpr uint32_t kThirdStageMask = 0xFF000000u;

// Handler ids.
constexpr uint32_t kNone = 0x00000000u;
constexpr uint32_t kZlib = 0x00000001u;
constexpr uint32_t kLZO1X = 0x00000004u;
constexpr uint32_t kDelta8 = 0x00010000u;
constexpr uint32_t kDelta16 = 0x00020000u;
constexpr uint32_t kDelta32 = 0x00030000u;
// Pseudo-id of the compressor field: "try every handler, keep the smallest".
constexpr uint32_t kBest = 0x0000FFFFu;

}  // namespace cfl

// A resource handler: one transformation of a block. Every instance links itself into the global
// registry at construction (at the front) and unlinks at destruction.
class CFLRH {
 public:
  CFLRH(uint32_t id, const char* name, const char* description);
  CFLRH(const CFLRH&) = delete;
  CFLRH& operator=(const CFLRH&) = delete;

  // Both produce a new block (new[], owned by the caller), or set output to null and outputSize
  // to 0 on failure. A successful empty result is a non-null block of size 0.
  virtual void encode(const uint8_t* input, uint8_t*& output, uint32_t inputSize,
                      uint32_t& outputSize) = 0;
  virtual void decode(const uint8_t* input, uint8_t*& output, uint32_t inputSize,
                      uint32_t& outputSize) = 0;
  virtual void configure(uint32_t value);
  virtual ~CFLRH();

  CFLRH* next = nullptr;
  const char* description;
  const char* name;
  uint32_t parameter = 1;
  uint32_t id;
};

class CFLRH_None final : public CFLRH {
 public:
  CFLRH_None();
  void encode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
  void decode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
};

class CFLRH_Zlib final : public CFLRH {
 public:
  CFLRH_Zlib();
  void encode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
  void decode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
};

class CFLRH_LZO1X final : public CFLRH {
 public:
  CFLRH_LZO1X();
  void encode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
  void decode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;

 private:
  char m_description[160];
};

class CFLRH_Delta8 final : public CFLRH {
 public:
  CFLRH_Delta8();
  void encode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
  void decode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
};

class CFLRH_Delta16 final : public CFLRH {
 public:
  CFLRH_Delta16();
  void encode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
  void decode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
};

class CFLRH_Delta32 final : public CFLRH {
 public:
  CFLRH_Delta32();
  void encode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
  void decode(const uint8_t*, uint8_t*&, uint32_t, uint32_t&) override;
};

// A packed or unpacked block: the pipelines' currency. Null data means failure.
struct CFLRecord {
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> data;

  explicit operator bool() const { return data != nullptr; }
};

namespace cfl {

// The registry, in list order: Zlib, None, LZO1X, Delta8, Delta32, Delta16.
CFLRH* find(uint32_t id);
const char* handlerName(uint32_t id);         // "best" for 0xFFFF, "Unknown" when unregistered
const char* handlerDescription(uint32_t id);  // likewise
using HandlerCallback = void (*)(void* context, uint32_t id, const char* description,
                                 const char* name);
void forEachHandler(HandlerCallback callback, void* context);
CFLRH* setParameter(uint32_t id, uint32_t value);  // null if no handler has that id
CFLRH* configure(uint32_t id, uint32_t value);     // null if no handler has that id

// Runs the stages of `word` over the block. A "best" request is resolved in `word`.
// Never frees or changes the caller's input. A failed record has null data.
CFLRecord encodeBlock(const void* data, uint32_t size, uint32_t& word);
CFLRecord decodeBlock(const uint8_t* packed, uint32_t packedSize, uint32_t word);
inline CFLRecord decodeBlock(const CFLRecord& record, uint32_t word) {
  return decodeBlock(record.data.get(), record.size, word);
}

// "ZLIB" / "Delta8+ZLIB" / "Delta16+LZO1X+Unknown": the stage names of a word, in coding order.
// Writes into `out` (always terminated) and returns it.
char* describeWord(uint32_t word, char* out, size_t capacity);

}  // namespace cfl
