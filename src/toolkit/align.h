// Work buffers whose tables the engine indexes by masking an address need them on a boundary:
// a part allocates its buffer with a boundary's worth to spare and aligns up.
#pragma once

#include <cstdint>

// The first address at or after `p` that is a multiple of `boundary` (any positive number).
template <typename T>
T* alignUp(T* p, uintptr_t boundary) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<T*>((at + boundary - 1) / boundary * boundary);
}
