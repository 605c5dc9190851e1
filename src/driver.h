// The driver's shared state and its shutdown routine.
#pragma once

#include <cstdint>

// Set by the key polls, cleared once just after the archive opens; nothing else clears it.
extern uint8_t quitRequested;

// Releases the music library, the presenter and the console. Registered with atexit and also
// called at the normal end, so running it twice is harmless.
void shutdownRoutine();

// The banner printed at start-up, before the dialog, with the build date and time.
void printBanner();

// The start-up memory test: false when the 12 MiB test block cannot be had.
bool memoryTest();
