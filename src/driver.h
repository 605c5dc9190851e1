// The driver's shared state and its shutdown routine.
#pragma once

#include <cstdint>

// Set by the key polls, cleared once just after the archive opens; nothing else clears it.
extern uint8_t quitRequested;

// Releases the music library (after the device has played out its last frames), the presenter
// and the console. Called at the normal end and, through shutdownAtExit, at exit; running it
// twice is harmless.
void shutdownRoutine();
// The shutdown routine as registered with atexit: the same on the desktop; in the browser the
// same without its wait (nothing can wait inside the browser's exit).
void shutdownAtExit();

// The banner printed at start-up, before the dialog, with the build date and time.
void printBanner();

// The start-up memory test: false when the 12 MiB test block cannot be had.
bool memoryTest();
