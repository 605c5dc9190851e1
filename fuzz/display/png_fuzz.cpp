// Fuzz target: the PNG reader on arbitrary bytes.
#include "fuzz/display/image_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzReader(readPNG, data, size);
}
