// The end of a part's frame: hand the finished frame to the presenter, count it in the timeline,
// serve the screenshot key and the quit keys, swap the pages of a paged part, and wait for the
// frame's deadline. Parts differ in the order of these steps (a part that polls before
// presenting never shows the frame a quit key interrupted), so each part names its tail once as
// a FrameTail constant and ends every frame through it.
#pragma once

#include <cstdint>

#include "display/sdlptc_surface.h"
#include "platform/clock.h"

struct FrameTail {
  enum Order : uint8_t {
    kPresentThenPoll,  // present and count, a screenshot of the frame just shown, the quit poll
    kPollThenPresent,  // screenshot and quit poll first; a frame a quit interrupts is not shown
    kPresentOnly,      // present, count and screenshot; the part polls the quit keys itself
  };
  Order order = kPresentThenPoll;
  // After the frame is shown drawPage and shownPage swap. The screenshot of a kPresentOnly tail
  // is then taken of drawPage, the page presented the frame before.
  bool paged = false;
  // The rectangle handed to the presenter; nullptr presents the whole surface.
  const Rect* rect = nullptr;
  // (kPresentOnly, through endFrame) the screenshot key is served after the wait.
  bool shotAfterWait = false;
};

// A frame's deadline, fixed when the frame starts: frameMs after the clock's reading then.
class FramePace {
 public:
  explicit FramePace(uint32_t frameMs) : deadline_(timeGetTime() + frameMs) {}
  uint32_t deadline() const { return deadline_; }
  void wait() const { waitUntil(deadline_); }

 private:
  uint32_t deadline_;
};

// Shows `frame` in the tail's order and swaps the pages of a paged tail; no wait. False when the
// show is to end (then the pages are not swapped). A tail that shoots after the wait needs
// endFrame.
bool showFrame(const FrameTail& tail, _qelSurface& frame);
// showFrame, then the wait for the pace's deadline (and a screenshot served after it). False
// when the show is to end; the wait is then skipped.
bool endFrame(const FrameTail& tail, _qelSurface& frame, const FramePace& pace);

// drawPage and shownPage change places.
void swapPages();

// Every pixel of a 320x200 frame of 32-bit pixels, rows `pitch` bytes apart, set to `colour`.
void fillFrame(uint32_t* frame, int pitch, uint32_t colour);
