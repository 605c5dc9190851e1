// What the clock asks of the machine it runs on: handing the processor back while the show
// waits, and the time the show itself has run. On the desktop a wait sleeps and yields to other
// threads (platform/hostwait_posix.cpp); in a browser it suspends the program until the page has
// run, painted, taken input and fed the audio (platform/hostwait_web.cpp), which happens at no
// other time.
#pragma once

#include <cstdint>

// How a real-time wait to a deadline is made here: sleep until `spinMs` before the deadline
// when more than spinMs + shortestSleepMs are left (a shorter timer may wake late), spin the
// rest with hostSpin; with handOverEveryWait, every wait hands over at least once, even one
// whose deadline has passed.
struct HostWaits {
  int32_t spinMs;
  int32_t shortestSleepMs;
  bool handOverEveryWait;
};
extern const HostWaits kHostWaits;

// Sleeps (or suspends) for at least `ms`.
void hostSleep(uint32_t ms);
// Hands over without a timer: back as soon as what is waiting has run.
void hostYield();
// One step of the spin at the end of a real-time wait.
void hostSpin();
// One step of a real-time spin on a flag that another thread or the audio callback sets.
void hostWaitForFlag();
// Called at every step of virtual time: the browser hands over every few real milliseconds
// there, so the page stays alive without slowing a run meant to go as fast as it can.
void hostVirtualStep();

// The calling thread's CPU time in ms: the work of a frame without the time the scheduler gave
// to other processes, so the benchmark's figures hold on a busy machine. A browser tells no thread its CPU time; the show runs on
// one thread there, so the time it ran, the monotonic clock less the time it was suspended,
// stands for it.
double threadCpuMs();
