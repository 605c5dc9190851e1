// ".pak" members, music modules and the closing ANSI text.
#include "files/packed.h"

#include <lzo/lzo1x.h>

#include <cstdlib>
#include <memory>

#include "diag/hrmemio.h"
#include "files/cfile.h"
#include "files/members.h"

namespace {

constexpr const char* kSelf = "src\\packed";
constexpr uint32_t kAnsiTextSize = members::kAnsiTextBytes;

ModuleLoader g_moduleLoader = nullptr;

// Unpacks and returns the number of bytes the stream produced; ends the process on failure.
uint32_t unpackMember(void* destination, uint32_t capacity, const char* name,
                      uint32_t packedSize) {
  std::unique_ptr<uint8_t[]> packed(new (kSelf, __LINE__, "packed") uint8_t[packedSize]);
  CFile file;
  if (!file.open(name, 0)) {
    logMessage("\n could not open module file: '%s'!", name);
    exit(1);
  }
  // A member shorter than packedSize delivers fewer bytes: only those are decoded, so an
  // incomplete stream fails below instead of running into bytes that never arrived.
  const int32_t got = packedSize > uint32_t(INT32_MAX) ? file.read(packed.get(), INT32_MAX)
                                                       : file.read(packed.get(), int32_t(packedSize));
  file.close();

  lzo_uint produced = capacity;
  const int result = lzo1x_decompress_safe(packed.get(), lzo_uint(got > 0 ? got : 0),
                                           static_cast<uint8_t*>(destination), &produced, nullptr);
  if (result != LZO_E_OK) {
    logMessage("\n decompression failed!");
    exit(1);
  }
  return uint32_t(produced);
}

}  // namespace

bool loadPacked(void* destination, uint32_t capacity, const char* name, uint32_t packedSize) {
  unpackMember(destination, capacity, name, packedSize);
  return true;
}

void setModuleLoader(ModuleLoader loader) { g_moduleLoader = loader; }
ModuleLoader moduleLoader() { return g_moduleLoader; }

bool loadModule(const char* name, uint32_t unpackedSize, uint32_t packedSize) {
  return loadModule(name, unpackedSize, packedSize, g_moduleLoader);
}

bool loadModule(const char* name, uint32_t unpackedSize, uint32_t packedSize,
                ModuleLoader loader) {
  if (!loader) return false;
  void* block = checkedMalloc(unpackedSize ? unpackedSize : 1, kSelf, __LINE__, "xm module");
  if (!block) {
    logMessage("\nunable to allocate memory!");
    return false;
  }
  // The module may be shorter than its block: the player gets only the bytes unpacked.
  const uint32_t produced = unpackMember(block, unpackedSize, name, packedSize);
  const bool loaded = loader(block, produced);
  checkedFree(block, kSelf, __LINE__);
  return loaded;
}

void printAnsiText() {
  static const char* const kName = "dat\\ansi.txt";
  std::unique_ptr<char[]> text(new (kSelf, __LINE__, "tmp_buf") char[kAnsiTextSize]);
  CFile file;
  if (!file.open(kName, 0)) {
    logMessage("\ncould not open module file: '%s'!", kName);
    exit(1);
  }
  // Only the bytes that arrived are printed: a shorter member must not show stale memory.
  const int32_t got = file.read(text.get(), int32_t(kAnsiTextSize));
  file.close();
  for (int32_t i = 0; i < got; ++i) logMessage("%c", text[i]);
}
