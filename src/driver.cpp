#include "src/driver.h"

#include "diag/hrmemio.h"
#include "src/toolkit/displaystate.h"
#include "src/music.h"

uint8_t quitRequested = 0;

namespace {
constexpr int kTestMemMB = 12;
bool g_shutdownDone = false;
}  // namespace

void shutdownRoutine() {
  if (g_shutdownDone) return;
  g_shutdownDone = true;
  musicShutdown();
  releaseDisplay();
}

void shutdownAtExit() {
#ifdef __EMSCRIPTEN__
  // The browser runs the exit handlers inside the page's own call (exit), where the program
  // cannot be suspended, so nothing here may wait: the music stops without playing out.
  if (g_shutdownDone) return;
  g_shutdownDone = true;
  musicShutdownAtOnce();
  releaseDisplay();
#else
  shutdownRoutine();
#endif
}

void printBanner() {
  logMessage("\n \"Quillimar\" (project codename \"Mirelle\") version release 2.0\n built on ");
  logMessage("%s %s", __DATE__, __TIME__);
  logMessage("\n\n");
  logMessage("\n");
}

bool memoryTest() {
  void* block = checkedMalloc(static_cast<size_t>(kTestMemMB) << 20, "src\\main", __LINE__, "testmem");
  if (!block) {
    logMessage("\nThis application needs more than %dMB to run!!\n\n\n\n", kTestMemMB);
    return false;
  }
  checkedFree(block, "src\\main", __LINE__);
  return true;
}
