// Quillimar: the driver. main() reads as the show's start-up list, its sequence and shutdown.
#include <SDL/SDL.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/clock.h"
#include "src/diag/hrmemio.h"
#include "src/driver.h"
#include "src/options.h"

namespace {

Options g_options;

int demoMain(int, char**) {
  // 1. New-handler: failed allocations give up at once.
  installNewHandler();
  // 2. Both report streams on standard output.
  setMessageStream(stdout);
  setErrorStream(stdout);
  // 3. Random seed.
  srand(g_options.seedGiven ? g_options.seed : static_cast<unsigned>(time(nullptr)));
  // 4. Memory test.
  if (!memoryTest()) exit(1);
  // 5. Floating point back to its defaults.
  fesetenv(FE_DFL_ENV);
  // 6. Banner.
  printBanner();

  // 34. Shutdown.
  shutdownRoutine();
  restoreNewHandler();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  switch (parseOptions(argc, argv, g_options)) {
    case ParseResult::ExitOk: return 0;
    case ParseResult::ExitUsage: return 2;
    case ParseResult::Run: break;
  }
  if (g_options.headless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  if (g_options.virtualTime) clockSetMode(ClockMode::Virtual);

  if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
    fprintf(stderr, "%s: %s\n", "WinMain() error", SDL_GetError());
    return 1;
  }
  int status = demoMain(argc, argv);
  SDL_Quit();
  return status;
}
