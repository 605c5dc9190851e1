// The show's only input: quit keys (Enter, Escape or a window close, Space, "q") and the
// screenshot key ("S"/"s"), polled once per frame through the console's pollKey.
#pragma once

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

// Clears quitRequested.
void clearQuit();
// Polls once; sets quitRequested on a quit key; returns quitRequested. A screenshot key it
// drains is remembered for the next pollScreenshot.
bool pollQuit();
// Polls once; a quit key sets quitRequested (and gives false); true for a screenshot key, in
// this poll or remembered from a quit poll since the last screenshot poll.
bool pollScreenshot();
// n rounds of pollQuit and a 33 ms wait from the round's start; once quitting the remaining
// rounds pass without waiting. Returns n.
int waitTicks(int n);
