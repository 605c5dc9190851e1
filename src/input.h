// The show's only input: quit keys (Enter, Escape or a window close, Space, "q") and the
// screenshot key ("S"/"s"), polled once per frame through the console's pollKey.
#pragma once

#include "src/toolkit/partlink.h"

enum {
  KEY_ENTER = 13,
  KEY_ESCAPE = 27,
  KEY_SPACE = 32,
  KEY_Q = 113,
  KEY_SCREENSHOT_UPPER = 83,
  KEY_SCREENSHOT = 115,
};

bool isQuitKey(int code);
bool isScreenshotKey(int code);

// Hands every key but the show's six to the viewer's controls (src/viewer.h), holds paused
// waits on the keys and the window, and puts the on-screen display over the presented picture.
void startInput();

// Clears quitRequested.
void clearQuit();
// pollQuit (sets quitRequested on a quit key and returns it), pollScreenshot (a quit key it
// drains sets quitRequested) and waitTicks are declared for the parts in the toolkit.
