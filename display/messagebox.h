// The fatal message box: the text on standard error and, when a window is open and the run is
// interactive, a box drawn into the window until the viewer dismisses it.
#pragma once

#include <SDL/SDL.h>

// `screen` may be null (no window). Blocks until dismissed only in an interactive windowed run.
void showMessageBox(SDL_Surface* screen, const char* caption, const char* text);
