// Fuzz target: the browser build's own BMP decoder (platform/websurface.cpp, built here on the
// desktop) on arbitrary bytes, without the header checks the BMP reader makes before it.
#include <cstdint>
#include <cstring>

#include "platform/websdl.h"

namespace {

struct Memory {
  const uint8_t* data;
  int size, at;
};

Memory* memoryOf(qweb_RWops* rw) { return static_cast<Memory*>(rw->hidden.unknown.data1); }

int seekMemory(qweb_RWops* rw, int offset, int whence) {
  Memory* m = memoryOf(rw);
  const long long to = (whence == SEEK_SET ? 0LL : whence == SEEK_CUR ? m->at : m->size) + offset;
  if (to < 0 || to > m->size) return -1;
  m->at = static_cast<int>(to);
  return m->at;
}

int readMemory(qweb_RWops* rw, void* out, int size, int count) {
  Memory* m = memoryOf(rw);
  if (size <= 0 || count <= 0) return 0;
  const int whole = (m->size - m->at) / size < count ? (m->size - m->at) / size : count;
  memcpy(out, m->data + m->at, static_cast<size_t>(whole) * static_cast<size_t>(size));
  m->at += whole * size;
  return whole;
}

int closeMemory(qweb_RWops*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  Memory m{data, static_cast<int>(size), 0};
  qweb_RWops rw{};
  rw.seek = seekMemory;
  rw.read = readMemory;
  rw.close = closeMemory;
  rw.hidden.unknown.data1 = &m;
  SDL_Surface* s = qweb_LoadBMP_RW(&rw, 0);
  if (s) {
    // Touch every pixel row the surface claims, so a short allocation shows.
    volatile uint8_t sum = 0;
    for (int y = 0; y < s->h; ++y) sum = sum + static_cast<const uint8_t*>(s->pixels)[static_cast<size_t>(y) * s->pitch + s->pitch - 1];
    qweb_FreeSurface(s);
  }
  return 0;
}
