// The brightness table: mulTable[i][j] = (i * j) >> 8, placed at a 64 KiB boundary inside
// bigbuffer so that the address of entry [i][j] is mulTable | (i << 8) | j.
#pragma once

#include <cstdint>

extern uint8_t* bigbuffer;  // 131072 bytes from the located new[], "bigbuffer"
extern uint8_t* mulTable;   // inside bigbuffer, 65536-aligned

// Allocates bigbuffer, places and fills mulTable (at start-up, after the dialog).
void setupMulTable();
// Frees bigbuffer at shutdown; harmless when already freed.
void freeMulTable();

// Row i of the table: (v * i) >> 8 for v = 0..255.
inline const uint8_t* mulRow(int i) { return mulTable + (static_cast<unsigned>(i) << 8); }
