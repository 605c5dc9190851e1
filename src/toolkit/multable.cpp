/*
 * Owns bigbuffer and the aligned multiplication table inside it; setupMulTable must run before
 * mulRow is read, and freeMulTable clears both pointers.
 */
#include "src/toolkit/multable.h"

#include <cstddef>

#include "diag/hrmemio.h"

uint8_t* bigbuffer = nullptr;
uint8_t* mulTable = nullptr;

void setupMulTable() {
  if (bigbuffer) return;
  // Twice 64 KiB, so an aligned 65536-byte window always fits: at worst up to 65535 bytes are
  // skipped.
  bigbuffer = new ("src\\main", __LINE__, "bigbuffer") uint8_t[131072];
  // The next 64 KiB boundary: row i then starts at mulTable | (i << 8).
  mulTable = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(bigbuffer) + 0xFFFF) &
                                        ~static_cast<uintptr_t>(0xFFFF));
  // For example i = 128, j = 200 gives 25600 >> 8 = 100.
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) mulTable[i << 8 | j] = static_cast<uint8_t>((i * j) >> 8);
}

void freeMulTable() {
  delete[] bigbuffer;
  bigbuffer = nullptr;
  mulTable = nullptr;
}
