// A part's own state for partKeep and partResume (src/toolkit/partlink.h): plain items written
// into a byte array in one order and read back from it in the same order. A part writes one
// function that passes every item, and calls it to keep and to resume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "src/toolkit/fatal.h"
#include "src/toolkit/partlink.h"

class PartBytes {
 public:
  // Keeping appends to `bytes`; resuming (`back`) reads them from the start.
  PartBytes(std::vector<uint8_t>& bytes, bool back) : bytes_(bytes), back_(back) {}

  // `count` items at `items`, copied as bytes.
  template <typename T>
  void pass(T* items, size_t count = 1) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain items can be kept as bytes");
    passBytes(items, sizeof(T) * count);
  }
  // `rows` rows of `rowBytes` bytes, `pitch` bytes apart (a surface's pixels).
  void passRows(void* pixels, int pitch, size_t rowBytes, int rows) {
    for (int y = 0; y < rows; ++y) passBytes(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch, rowBytes);
  }
  // Resuming: every byte was read back and none was missing (kept by this build's part).
  bool whole() const { return !short_ && at_ == bytes_.size(); }

 private:
  void passBytes(void* at, size_t size) {
    if (!back_) {
      const auto* from = static_cast<const uint8_t*>(at);
      bytes_.insert(bytes_.end(), from, from + size);
    } else if (size > bytes_.size() - at_) {
      short_ = true;
    } else {
      memcpy(at, bytes_.data() + at_, size);
      at_ += size;
    }
  }

  std::vector<uint8_t>& bytes_;
  bool back_;
  size_t at_ = 0;
  bool short_ = false;
};

// Keeps under `moment` (partKeep) the items `pass(PartBytes&)` passes.
template <typename Pass>
void keepPartBytes(int moment, Pass&& pass) {
  std::vector<uint8_t> bytes;
  PartBytes out(bytes, false);
  pass(out);
  partKeep(moment, bytes.data(), bytes.size());
}

// When a seek resumes the part (partResume), sets `moment` and the items `pass(PartBytes&)`
// passes back from the kept state and returns true; a state that does not hold exactly those
// items ends the show with `failure`. False when the part starts from its beginning.
template <typename Pass>
bool resumePartBytes(int& moment, const char* failure, Pass&& pass) {
  std::vector<uint8_t> kept;
  if (!partResume(moment, kept)) return false;
  PartBytes in(kept, true);
  pass(in);
  if (!in.whole()) failConsole(failure);
  return true;
}
