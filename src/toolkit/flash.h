// The parts' flashes: a sync flag fills the frame with a flat colour on as many frames as a
// counter allows, once per run.
#pragma once

// True when the flash shows this frame: `flag` is set and `counter` still holds a frame, which
// it uses up.
inline bool takeFlash(int& counter, bool flag) {
  if (!flag || counter <= 0) return false;
  --counter;
  return true;
}
