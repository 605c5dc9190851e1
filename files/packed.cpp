// ".pak" members, music modules and the closing ANSI text.
#include "files/packed.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <memory>
#include <string>

#include "diag/fatal.h"
#include "diag/hrmemio.h"
#include "diag/printable.h"
#include "files/archive.h"
#include "files/cfile.h"
#include "files/members.h"

namespace {

constexpr const char* kSelf = "src\\packed";

ModuleLoader g_moduleLoader = nullptr;

// What a ".pak" member holds, for the words of its message.
const char* packedKind(const char* name) {
  using namespace members;
  for (const PackedMember* m : {&kModule1, &kModule2})
    if (strcmp(name, m->name) == 0) return "module";
  for (const PackedMember* m : {&kFilmChips, &kFilmHand, &kFilmArrows, &kFilmAged})
    if (strcmp(name, m->name) == 0) return "animation";
  for (const PackedMember* m : {&kPictureLights, &kPictureCredits, &kPictureMirror, &kPictureTranslucent})
    if (strcmp(name, m->name) == 0) return "picture";
  return "packed";
}

// Unpacks and returns the number of bytes the stream produced; ends the process on failure.
uint32_t unpackMember(void* destination, uint32_t capacity, const char* name,
                      uint32_t packedSize) {
  std::unique_ptr<uint8_t[]> packed(new (kSelf, __LINE__, "packed") uint8_t[packedSize]);
  CFile file;
  if (!file.open(name, 0)) {
    logMessage("\n could not open %s file: '%s'!\n %s", packedKind(name), printable(name).c_str(),
               memberFault(name));
    endProgram();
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
    endProgram();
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

bool isAnsiText(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size) {
    const uint8_t b = data[i];
    if ((b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r') {
      ++i;
    } else if (b == 0x1B) {
      // ESC [ parameters (0x30-0x3F)* intermediates (0x20-0x2F)* final (0x40-0x7E)
      if (i + 1 >= size || data[i + 1] != '[') return false;
      i += 2;
      while (i < size && data[i] >= 0x30 && data[i] <= 0x3F) ++i;
      while (i < size && data[i] >= 0x20 && data[i] <= 0x2F) ++i;
      if (i >= size || data[i] < 0x40 || data[i] > 0x7E) return false;
      ++i;
    } else if (b >= 0x80) {
      ++i;  // UTF-8, or the 8-bit characters of older ANSI art
    } else {
      return false;
    }
  }
  return true;
}

void printAnsiText() {
  std::unique_ptr<char[]> text(new (kSelf, __LINE__, "tmp_buf") char[kAnsiTextSize]);
  CFile file;
  if (!file.open(kAnsiTextName, 0)) {
    logMessage("\ncould not open text file: '%s'!\n %s", kAnsiTextName, memberFault(kAnsiTextName));
    endProgram();
  }
  // Only the bytes that arrived are printed: a shorter member must not show stale memory.
  const int32_t got = file.read(text.get(), int32_t(kAnsiTextSize));
  file.close();
  const size_t count = got > 0 ? size_t(got) : 0;
  if (isAnsiText(reinterpret_cast<const uint8_t*>(text.get()), count)) {
    for (size_t i = 0; i < count; ++i) logMessage("%c", text[i]);
    return;
  }
  // Escaped in pieces: printable() stops at a zero byte, which is escaped here.
  for (size_t i = 0; i < count; ++i) {
    const char one[2] = {text[i], 0};
    logMessage("%s", text[i] ? printable(one).c_str() : "\\x00");
  }
}
