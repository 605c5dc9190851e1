#include "src/input.h"

#include <SDL/SDL.h>

#include <cstdint>
#include <string>

#include "display/sdlptc_imageloader.h"
#include "platform/clock.h"
#include "src/toolkit/displaystate.h"
#include "src/driver.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/viewer.h"

namespace {

// The driver passes a mouse record and a button flag to every poll and never reads them.
_qelMouse g_mouse;
int g_leftButton = 0;

int poll() {
  viewerTakePageCommands();
  return theConsole.pollKey(&g_mouse, &g_leftButton);
}

// The show's six keys stay the show's; every other key is offered to the viewer's controls.
bool viewerFilter(int sym) { return !isQuitKey(sym) && !isScreenshotKey(sym) && viewerKey(sym); }

// A screenshot key that a quit poll drained: most loops wait between their screenshot poll and
// their next quit poll, so that is where a press usually lands. The next screenshot poll
// answers it.
bool g_screenshotPending = false;

}  // namespace

bool isQuitKey(int code) {
  return code == KEY_ENTER || code == KEY_ESCAPE || code == KEY_SPACE || code == KEY_Q;
}

bool isScreenshotKey(int code) { return code == KEY_SCREENSHOT_UPPER || code == KEY_SCREENSHOT; }

void clearQuit() { quitRequested = 0; }

// While the clock is paused a wait holds here: keys still work, and a quit key ends the pause
// so that the show can end.
void pausedIdle(void*) {
  const int code = poll();
  if (isQuitKey(code)) {
    quitRequested = 1;
    clockSetPaused(false);
  }
  // A screenshot while paused is of the frame on the screen, saved at once.
  if (isScreenshotKey(code)) {
    _qelSurface frame;
    if (CMirelleSurface::shownFrame(frame)) saveScreenshot(&theConsole, frame);
    else g_screenshotPending = true;
  }
  static std::string shown;
  const std::string text = viewerOverlayText(SDL_GetTicks());
  if (text != shown) {
    shown = text;
    CMirelleSurface::presentAgain();
  }
}

void startInput() {
  theConsole.setKeyFilter(viewerFilter);
  theConsole.setExposeHook([] { CMirelleSurface::presentAgain(); });
  clockSetIdleHook(pausedIdle, nullptr);
  CMirelleSurface::setOverlayPainter(viewerPaint);
  setScreenshotListener([](const char* name) { viewerNote(std::string("saved ") + name); });
}

bool pollQuit() {
  const int code = poll();
  if (isQuitKey(code)) quitRequested = 1;
  if (isScreenshotKey(code)) g_screenshotPending = true;
  return quitRequested != 0;
}

bool pollScreenshot() {
  int code = poll();
  if (isQuitKey(code)) {
    quitRequested = 1;
    return false;
  }
  const bool shot = isScreenshotKey(code) || g_screenshotPending;
  g_screenshotPending = false;
  return shot;
}

int waitTicks(int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t start = timeGetTime();
    if (!pollQuit()) waitUntil(start + 33);
  }
  return n;
}
