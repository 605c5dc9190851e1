// The fatal message box: the text on standard error and, when a window is open and the run is
// interactive, a box drawn into the window until the viewer dismisses it.
#pragma once

#include <SDL/SDL.h>

// Prints the text on standard error; `screen` may be null (no window). True when the box was
// drawn into the window: the caller then waits for the viewer to dismiss it.
bool showMessageBox(SDL_Surface* screen, const char* caption, const char* text);
