/*
 * Runs the tail of each frame: present through the presenter, count the frame with partFrame(),
 * serve the screenshot and quit keys in the tail's order, swap the pages, and wait for the pace's
 * deadline.
 */
#include "src/toolkit/frametail.h"

#include <algorithm>
#include <utility>

#include "display/sdlptc_imageloader.h"
#include "files/frame.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/partlink.h"

namespace {

void present(const FrameTail& tail, _qelSurface& frame) {
  // With a rectangle, only that part reaches the screen; partFrame() counts every presented frame.
  if (tail.rect) CMirelleSurface::presentRect(frame, *tail.rect);
  else CMirelleSurface::present(frame);
  partFrame();
}

void shoot(_qelSurface& frame) {
  if (pollScreenshot()) saveScreenshot(&theConsole, frame);
}

// What a kPresentOnly tail shoots: after a swap, the page shown the frame before.
_qelSurface& shotOf(const FrameTail& tail, _qelSurface& frame) { return tail.paged ? *drawPage : frame; }

}  // namespace

bool showFrame(const FrameTail& tail, _qelSurface& frame) {
  switch (tail.order) {
    case FrameTail::kPresentThenPoll:
      present(tail, frame);
      shoot(frame);
      // A quit returns before the swap, so the pages stay as they were.
      if (pollQuit()) return false;
      break;
    case FrameTail::kPollThenPresent:
      shoot(frame);
      if (pollQuit()) return false;
      present(tail, frame);
      break;
    case FrameTail::kPresentOnly:
      present(tail, frame);
      break;
  }
  if (tail.paged) swapPages();
  // After the swap, shotOf picks drawPage, which is the page presented the frame before.
  if (tail.order == FrameTail::kPresentOnly && !tail.shotAfterWait) shoot(shotOf(tail, frame));
  return true;
}

bool endFrame(const FrameTail& tail, _qelSurface& frame, const FramePace& pace) {
  if (!showFrame(tail, frame)) return false;
  pace.wait();
  if (tail.order == FrameTail::kPresentOnly && tail.shotAfterWait) shoot(shotOf(tail, frame));
  return true;
}

void swapPages() { std::swap(drawPage, shownPage); }

// pitch is in bytes, so each row is reached through a byte pointer.
void fillFrame(uint32_t* frame, int pitch, uint32_t colour) {
  for (int y = 0; y < kFrameHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(frame) + y * pitch);
    std::fill(row, row + kFrameWidth, colour);
  }
}
