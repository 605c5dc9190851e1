// The millisecond clock every pacing loop of the show reads and waits on.
//
// Readings are unsigned 32-bit milliseconds that wrap from 0xFFFFFFFF to 0; a deadline is a
// reading plus a frame time, and a wait ends at the first reading whose signed 32-bit
// difference to the deadline is not negative.
//
// Two modes, chosen once at start-up:
//  - real time: a monotonic clock; waits sleep until shortly before the deadline and spin the
//    rest, never returning early;
//  - virtual time: the clock moves only inside waits. Every advance first calls the pump hooks
//    with the new reading (the music player renders audio and fires its syncs there), so a run
//    gives the same frames and the same audio on any machine at any speed.
#pragma once

#include <cstdint>

enum class ClockMode { Real, Virtual };

void clockSetMode(ClockMode mode);
ClockMode clockMode();

// Changes the mode of a running clock without a jump: the next reading in the new mode is the
// last reading of the old one. A viewer's seek runs the show in virtual time up to its target
// and goes back to real time from there.
void clockSwitchMode(ClockMode mode);

// Pause (real time only; ignored in virtual time): the reading stops where it is and a wait
// that has not reached its deadline holds, calling the idle hook every few milliseconds, until
// the pause ends; the reading then goes on from where it stopped.
void clockSetPaused(bool paused);
bool clockPaused();
using ClockIdleHook = void (*)(void* user);
void clockSetIdleHook(ClockIdleHook hook, void* user);

// Current reading.
uint32_t timeGetTime();

// True once the deadline has been reached by `now` (signed 32-bit difference).
inline bool deadlineReached(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}

// The one wait routine of the program: returns at the first reading at or after `deadline`.
// A deadline already passed returns at once (a late frame is not made up for).
void waitUntil(uint32_t deadline);

// One step of a spin on a flag set by another thread (or, in virtual time, by the pump):
// virtual time advances 1 ms; real time yields briefly.
void spinStep();

// Pump hooks, called with the new reading whenever virtual time advances (never in real time).
using ClockPumpHook = void (*)(uint32_t now, void* user);
int clockAddPumpHook(ClockPumpHook hook, void* user);  // returns a handle
void clockRemovePumpHook(int handle);

// Wait hooks, called with the reading at the end of every waitUntil and spinStep, in both modes:
// work that has no thread of its own (the music fade of the browser build) is stepped there.
// A hook may remove itself.
using ClockWaitHook = void (*)(uint32_t now, void* user);
int clockAddWaitHook(ClockWaitHook hook, void* user);  // returns a handle
void clockRemoveWaitHook(int handle);

// Moves the origin so that the next reading is `value` (virtual time: sets it, calling no hook).
// Lets tests and captures start at a chosen reading.
void clockSetNow(uint32_t value);
