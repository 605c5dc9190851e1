// The browser's waits: the program is suspended (emscripten's asynchronous calls) until the page
// has run; the time spent suspended is kept, so the show's own running time can stand for its
// CPU time.
#include "platform/hostwait.h"

#include <emscripten.h>

namespace {

double g_suspendedMs = 0;

// A message to itself comes back after the tasks already waiting, without a timer's clamp.
EM_ASYNC_JS(void, yieldToPage, (), {
  await new Promise((resume) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { channel.port1.close(); resume(); };
    channel.port2.postMessage(0);
  });
});

}  // namespace

// A browser timer wakes a millisecond or more after its time, and a part notes its next deadline
// when a frame begins, so lateness would add up frame by frame: the sleep ends 3 ms early and
// the rest is spun. A timer for less than 4 ms may be held to 4 ms, so short waits yield instead.
// Every wait hands over at least once, even for a frame that came late.
const HostWaits kHostWaits{3, 4, true};

void hostSleep(uint32_t ms) {
  const double before = emscripten_get_now();
  emscripten_sleep(ms);
  g_suspendedMs += emscripten_get_now() - before;
}

void hostYield() {
  const double before = emscripten_get_now();
  yieldToPage();
  g_suspendedMs += emscripten_get_now() - before;
}

void hostSpin() {}  // the page cannot run before the deadline without a timer's lateness

void hostWaitForFlag() { hostSleep(1); }  // the flag is set by the audio callback, which runs only now

void hostVirtualStep() {
  static double lastTurn = 0;
  if (emscripten_get_now() - lastTurn > 30.0) {
    hostSleep(0);
    lastTurn = emscripten_get_now();
  }
}

double threadCpuMs() { return emscripten_get_now() - g_suspendedMs; }
