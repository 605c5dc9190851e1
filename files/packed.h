// ".pak" members (one headerless LZO1X stream each), music modules and the closing ANSI text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/members.h"

// Unpacks the member `name` (at most `packedSize` bytes of it) into `destination`, never writing
// more than `capacity` bytes. Returns true; a missing member or a stream that does not decode
// (damaged, incomplete, or larger than `capacity`) prints its message and ends the process.
bool loadPacked(void* destination, uint32_t capacity, const char* name, uint32_t packedSize);

// Hands an unpacked module to the music player; true when the player took it. The block is freed
// right after the call.
using ModuleLoader = bool (*)(const void* block, uint32_t size);

// The loader loadModule uses when none is passed. The driver sets it to the music player's
// musicLoadMemory at start-up, which keeps this library free of the music code.
void setModuleLoader(ModuleLoader loader);
ModuleLoader moduleLoader();

// Unpacks a packed module into a new block of `unpackedSize` bytes, hands it to `loader` (or the
// one set with setModuleLoader), frees it and returns the loader's result. False with
// "\nunable to allocate memory!" when the block can't be had, and false when no loader is set.
bool loadModule(const char* name, uint32_t unpackedSize, uint32_t packedSize);
bool loadModule(const char* name, uint32_t unpackedSize, uint32_t packedSize,
                ModuleLoader loader);

// The closing text's member.
inline constexpr const char* kAnsiTextName = "dat\\ansi.txt";
inline constexpr uint32_t kAnsiTextSize = members::kAnsiTextBytes;

// Whether bytes are text for a terminal: printable ASCII, tab, line feed and carriage return,
// bytes from 0x80 up (UTF-8, or the 8-bit characters of older ANSI art) and ANSI escape
// sequences (ESC '[' parameters, intermediates and a final byte); no other control byte.
// Binary data would drive the terminal in ways no picture asks for.
bool isAnsiText(const uint8_t* data, size_t size);

// Prints the member "dat\ansi.txt" (1008 bytes) raw on the message stream; bytes that are not
// text (isAnsiText) are printed escaped instead, as a name from data is.
void printAnsiText();
