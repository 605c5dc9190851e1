// The fatal message box: the text on standard error and, when a window is open and the run is
// interactive, a box drawn into the window until the viewer dismisses it.
#pragma once

#include <SDL/SDL.h>

// Prints the text on standard error; `screen` may be null (no window). True when the box was
// drawn into the window: the caller then waits for the viewer to dismiss it.
bool showMessageBox(SDL_Surface* screen, const char* caption, const char* text);

// For a failure before the show has a window, when someone is in front of the screen (the
// start-up dialog was shown, so no terminal need be there to read standard error): opens a
// small window of its own with the box (caption as the window's title) and waits until the
// viewer dismisses it with a key, a click or by closing the window. Nothing with SDL's dummy
// video driver or when no window can be opened. True when the box was shown.
bool showMessageWindow(const char* caption, const char* text);
