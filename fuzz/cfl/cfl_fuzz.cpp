// Fuzz target: open an archive from bytes, list it, load every member; and run every handler's
// decoder, and the strict check of `cfl verify`, over the raw bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfl/cfl.h"
#include "cfl/check.h"

namespace {

void exerciseArchive(const uint8_t* data, size_t size) {
  // fmemopen needs a writable buffer that outlives the stream; the archive keeps the stream.
  std::vector<uint8_t> copy(data, data + size);
  FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
  if (!stream) return;
  CFL cfl;
  if (!cfl.openStream(stream)) return;

  std::vector<std::string> names;
  cfl.forEachMember(
      [](void* ctx, const char* name, uint32_t, uint32_t, uint32_t) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(name);
      },
      &names);
  for (const std::string& name : names) {
    const char* n = name.c_str();
    (void)cfl.exists(n);
    (void)cfl.memberPosition(n);
    (void)cfl.compressorDescription(n);
    (void)cfl.preprocessorDescription(n);
    (void)cfl.thirdStageDescription(n);
    uint32_t packed = 0;
    (void)cfl.packedSize(n, packed);
    uint32_t memberSize = 0;
    uint8_t* block = cfl.loadMember(n, memberSize);
    if (block) {
      // Every byte the caller is promised must be readable (ASan checks the access).
      volatile uint8_t sum = 0;
      for (uint32_t i = 0; i < memberSize; ++i) sum = uint8_t(sum + block[i]);
      delete[] block;
    }
    char small[16];
    (void)cfl.read(n, small, sizeof small);
  }
}

void exerciseHandlers(const uint8_t* data, size_t size) {
  if (size < 4) return;
  uint32_t word;
  memcpy(&word, data, 4);
  const uint32_t words[] = {word, cfl::kZlib, cfl::kLZO1X, cfl::kDelta8 | cfl::kZlib,
                            cfl::kDelta16 | cfl::kLZO1X, cfl::kDelta32, 0x0104};
  for (uint32_t w : words) {
    CFLRecord out = cfl::decodeBlock(data + 4, uint32_t(size - 4), w);
    if (out) {
      volatile uint8_t sum = 0;
      for (uint32_t i = 0; i < out.size; ++i) sum = uint8_t(sum + out.data[i]);
    }
    // What the strict check passes, the reader decodes to the very same bytes.
    std::string why;
    const CFLRecord strict = cfl::checkBlock(data + 4, uint32_t(size - 4), w, out ? out.size : 0, why);
    if (strict && (!out || strict.size != out.size ||
                   (out.size && memcmp(strict.data.get(), out.data.get(), out.size) != 0)))
      abort();
    if (!strict && why.empty()) abort();  // every refusal has a reason
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  exerciseArchive(data, size);
  exerciseHandlers(data, size);
  return 0;
}
