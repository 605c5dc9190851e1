// The start-up steps' fatal paths, with the failure injected: each step that cannot be done
// prints its fixed line and ends the program with status 1. Each case runs the whole program
// (quillimarMain, as main runs it) in a child process over the built archive; the failure comes
// through the lower layers' test seams (diag's failNextAllocation, the display's
// failSurfaceCreation), which the shipped program never calls.
#include "src/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "diag/hrmemio.h"
#include "display/sdlptc_surface.h"

namespace {

const std::string kArchive = QTEST_BINARY_DIR "/quillimar20.dat";

// Runs the program with `options` after `inject`; both its streams go to standard error, where
// the death test reads them.
template <typename Inject>
void runShow(std::vector<std::string> options, Inject inject) {
  std::fflush(stdout);
  dup2(2, 1);
  std::vector<std::string> args = {"quillimar", "--headless", "--no-sound", "--seed", "1", "--data", kArchive};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  inject();
  std::exit(quillimarMain(static_cast<int>(args.size()), argv.data()) == 0 ? 0 : 2);
}

TEST(StartupStepsDeathTest, EachStepEndsWithItsLineAndStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    std::vector<std::string> options;
    const char* allocation;  // the allocation that fails, or nullptr
    int surfacesMade;        // surfaces made before one fails, or -1
    const char* message;
  } cases[] = {
      {"4, the memory test", {}, "testmem", -1,
       "\nThis application needs more than 12MB to run!!\n\n\n\n$"},
      {"13, module 1's block", {}, "xm module", -1,
       "setting up audio\\.\\.\\.ok!\n memory mallocation error: xm module[^\n]*\nunable to allocate memory!\n"
       "Fatal error loading xm module!"},
      {"16, display surface 0", {}, nullptr, 0, "setting up video\\.\\.\\..*can't create display surface no\\. 0!"},
      {"16, display surface 1", {}, nullptr, 1, "can't create display surface no\\. 1!"},
      {"16, display surface 2", {}, nullptr, 2, "can't create display surface no\\. 2!"},
      {"18, the presenter's scaling surfaces", {"--mode", "640x480"}, nullptr, 3,
       "can't create resizing surfaces!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(runShow(c.options,
                        [&c] {
                          if (c.allocation) failNextAllocation(c.allocation);
                          failSurfaceCreation(c.surfacesMade);
                        }),
                ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
