// Quillimar: the driver. demoMain() reads as the show's start-up list, its sequence and shutdown;
// quillimarMain() is the whole program, kept in the show library so that tests can run it.
#include "src/entry.h"

#include <SDL/SDL.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "diag/hrmemio.h"
#include "diag/printable.h"
#include "display/messagebox.h"
#include "display/sdlptc_console.h"
#include "files/archive.h"
#include "files/frame.h"
#include "files/members.h"
#include "files/packed.h"
#include "platform/clock.h"
#include "platform/modplayer.h"
#include "platform/random.h"
#include "platform/sdlcalls.h"
#include "src/archivecheck.h"
#include "src/checkpoints.h"
#include "src/configdialog.h"
#include "src/driver.h"
#include "src/input.h"
#include "src/music.h"
#include "src/options.h"
#include "src/parts/animation.h"
#include "src/parts/credits.h"
#include "src/parts/lights.h"
#include "src/parts/mirror.h"
#include "src/parts/planet.h"
#include "src/parts/scene.h"
#include "src/parts/translucent.h"
#include "src/parts/tunnel.h"
#include "src/parts/waves.h"
#include "src/runmodes.h"
#include "src/showparts.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/fatal.h"
#include "src/toolkit/images.h"
#include "src/toolkit/multable.h"
#include "src/toolkit/transitions.h"
#include "src/viewer.h"

namespace {

Options g_options;

bool loadModuleIntoPlayer(const void* block, uint32_t size) { return musicLoadMemory(block, size); }

// The opening pause, the music, and the sequence from the part `from`.
// `resumed`: the state of a kept moment has been put back (a seek), music included; `inside`:
// that moment is a frame inside the group's part, which takes its own state back
// (partResume), so the fills and fades that lead into the part are behind it.
void playSequence(ShowPart from, bool resumed = false, bool inside = false) {
  // The opening pause (a run started at a later part goes straight to it).
  if (!resumed && !pollQuit() && from == ShowPart::Lights) waitTicks(200);
  // Module 1 starts, or the module of the part the run starts at, where that part begins.
  if (!resumed) {
    if (from != ShowPart::Lights) positionMusicAt(partStart(from));
    if (!musicPlay()) failLog("\n could not play module!");
    logMessage("\n\n\n");
  }

  _qelSurface& ds0 = displaySurface[0];
  _qelSurface& ds1 = displaySurface[1];
  _qelSurface& ds2 = displaySurface[2];
  // The sequence in groups, one per part, each from where the part before it returns; a run
  // started at a part (--part) skips the groups before it. A part returns nothing: a fatal
  // error ends the program inside it (src/toolkit/fatal.h), and a part that gives up (the waves
  // or the planet without their off-screen surface) has reported it and the show goes on with
  // the next group.
  // Each group's start is kept for a seek back (src/checkpoints.h), unless the show is ending.
  auto plays = [from, inside](ShowPart group) {
    if (group < from) return false;
    enterGroup(group);  // the capture encodes a group's parts at its quality
    if (!quitRequested && !(inside && group == from)) checkpointNote(group, showTimeMs());
    return true;
  };
  const auto leadsIn = [from, inside](ShowPart group) { return !(inside && group == from); };
  if (plays(ShowPart::Lights)) {
    // The lights.
    if (!pollQuit()) lightsPart();
  }
  if (plays(ShowPart::Waves)) {
    // The lights' last frame fades to black.
    if (leadsIn(ShowPart::Waves)) {
      fillSurface(ds0, 0x000000);
      if (!pollQuit()) crossFade(ds1, ds0, ds2, 22, 8);
    }
    // The waves.
    if (!pollQuit()) wavesPart();
  }
  if (plays(ShowPart::Picture)) {
    // Module 1 ends.
    if (!pollQuit()) {
      musicStop();
      musicFree();
    }
    // Black on screen and on every page.
    fillSurface(ds0, 0x000000);
    CMirelleSurface::present(ds0);
    fillSurface(ds1, 0x000000);
    fillSurface(ds2, 0x000000);
    // The picture between the modules.
    loadCheckedImage(ds1, "tex\\mirelle0.tga", exactImage(kFrameWidth, kFrameHeight, false),
                     {ImageRefusal::Form::ConsoleError, "\n error reading file 'mirelle0.tga'!"});
    if (!ds1.convert(FORMAT_XRGB8888)) failConsole("\n can't convert surface!");
    // It fades in and stays.
    if (!pollQuit()) fadeStep(ds0, ds1, ds2, 3);
    waitTicks(200);
    // Module 2 and its sync points.
    if (!pollQuit() && !loadModule(members::kModule2.name, members::kModule2.unpacked,
                                         members::kModule2.packed))
      failConsole("\nFatal error loading xm module!");
    if (!pollQuit() && !setSyncsModule2()) failConsole("\nFatal error loading xm module!");
    if (!pollQuit())
      if (const std::string unreached = unreachedSyncText(2); !unreached.empty())
        failConsole(("\nFatal error loading xm module!" + unreached).c_str());
    // The picture fades out and module 2 starts.
    if (!pollQuit()) fadeStep(ds0, ds2, ds1, 3);
    if (!pollQuit() && !musicPlay()) failConsoleThenLog("\n could not play module!");
  }
  if (plays(ShowPart::Planet)) {
    // The planet.
    if (!pollQuit()) planetPart();
  }
  if (plays(ShowPart::Translucent)) {
    // A white frame, animation 1, the translucent object.
    if (leadsIn(ShowPart::Translucent)) {
      fillSurface(ds0, 0xFAFAFA);
      CMirelleSurface::present(ds0);
      if (!pollQuit()) playAnimation(1, 33);
    }
    if (!pollQuit()) translucentPart();
  }
  if (plays(ShowPart::Mirror)) {
    // A fade to animation 2's colour, a white frame, animation 2, the mirror object.
    if (leadsIn(ShowPart::Mirror)) {
      fillSurface(ds0, members::kFilmArrowsColours.background);
      if (!pollQuit()) crossFade(*shownPage, ds0, *drawPage, 33, 8);
      fillSurface(*shownPage, 0xFAFAFA);
      CMirelleSurface::present(*shownPage);
      if (!pollQuit()) playAnimation(2, 50);
    }
    if (!pollQuit()) mirrorPart();
  }
  if (plays(ShowPart::Scene)) {
    // A fade to black, the 3D scene.
    if (leadsIn(ShowPart::Scene)) {
      fillSurface(ds1, 0x000000);
      if (!pollQuit()) crossFade(ds2, ds1, ds0, 33, 16);
    }
    if (!pollQuit()) scenePart();
  }
  if (plays(ShowPart::Tunnel)) {
    // A white frame, a black frame, the tunnel.
    fillSurface(ds0, 0xFFFFFF);
    CMirelleSurface::present(ds0);
    fillSurface(ds0, 0x000000);
    CMirelleSurface::present(ds0);
    if (!pollQuit()) tunnelPart();
  }
  if (plays(ShowPart::Credits)) {
    // The credits.
    if (!pollQuit()) creditsPart();
  }
}

// A seek back: the sequence starts over from the top with the state start-up left: the clock at
// show time 0, module 1 loaded with its syncs and no flag set, the seed, black pages.
void startOver(uint32_t origin, uint32_t seed) {
  musicStartOver();
  clockSetNow(origin);
  modRestartClock();
  if (!loadModule(members::kModule1.name, members::kModule1.unpacked, members::kModule1.packed) || !setSyncsModule1())
    failLog("\nFatal error loading xm module!");
  randomSeed(seed);
  for (_qelSurface& page : displaySurface) fillSurface(page, 0x000000);
  drawPage = &displaySurface[1];
  shownPage = &displaySurface[2];
}

int demoMain() {
  // Every presented frame passes the run modes (the capture samples them).
  CMirelleSurface::setPresentHook(notePresented);
  // The new-handler: failed allocations give up at once.
  installNewHandler();
  // Both report streams on standard output.
  setMessageStream(stdout);
  setErrorStream(stdout);
  // The random seed: the one given; without one, a run in virtual time (a capture, a bench,
  // injected keys) takes seed 0, so that it is the same run whenever and wherever it is made;
  // a show played live takes the wall clock.
  const bool fixedSeed = g_options.seedGiven || g_options.virtualTime;
  const uint32_t seed = fixedSeed ? g_options.seed : static_cast<uint32_t>(time(nullptr));
  randomSeed(seed);
  // The memory test.
  if (!memoryTest()) endProgram();  // memoryTest has reported it
  // Floating point back to its defaults.
  fesetenv(FE_DFL_ENV);
  // The banner.
  printBanner();
  // The dialog; cancelling it ends the program before anything is opened.
  CConfigDialog dialog;
  CConfigDialog::applyPresets(g_options);
  if (!g_options.noDialog && !dialog.show()) return dialog.failed() ? 1 : 0;
  // The brightness table.
  setupMulTable();
  // The decruncher.
  if (!initDecruncher()) failLog("\n can't initialize data decruncher!");
  // The archive, checked whole before anything plays.
  const std::string dataPath = dataFilePath(g_options);
  if (!openArchive(dataPath.c_str())) {
    // The fixed line, then why: missing, a folder, a FIFO, empty, or no archive inside.
    logMessage("Couldn't open data file '%s'!\n %s\n", printable(dataPath).c_str(),
               printable(archive().openError()).c_str());
    endProgram();
  }
  checkArchiveWhole(dataPath);
  // From here on every exit runs the shutdown routine.
  clearQuit();
  atexit(shutdownAtExit);
  startRunModes(g_options);
  // Audio.
  logMessage("\nsetting up audio...");
  if (!musicInit(!g_options.noSound)) {
    if (!g_options.noSound) {
      logMessage("..failed!\n--no-sound plays the show without sound.\n");
      // Started from the desktop, nobody reads standard error: the person who answered the
      // dialog is told in a window.
      if (!g_options.noDialog)
        showMessageWindow("Quillimar 2.0 by Vantor",
                          "No sound device could be opened, so the show cannot play with sound.\n"
                          "quillimar --no-sound plays it without sound.");
      endProgram();
    }
    failLog("..failed!");
  }
  logMessage("ok!");
  // Module 1 and its sync points.
  setModuleLoader(loadModuleIntoPlayer);
  if (!loadModule(members::kModule1.name, members::kModule1.unpacked, members::kModule1.packed) || !setSyncsModule1())
    failLog("\nFatal error loading xm module!");
  if (const std::string unreached = unreachedSyncText(1); !unreached.empty())
    failLog("\nFatal error loading xm module!%s", unreached.c_str());
  // Video: console, display surfaces, caption and icon, presenter, black fills.
  int outWidth = 0, outHeight = 0, desktopWidth = 0, desktopHeight = 0;
  theConsole.desktopSize(desktopWidth, desktopHeight);
  dialog.outputSize(desktopWidth, desktopHeight, outWidth, outHeight);
  // Full screen at a size the screen cannot switch to fills the desktop instead, the frame at
  // 4:3 in the middle, as full screen at the dialog's first size does.
  if (dialog.fullScreen() && desktopWidth >= 320 && desktopHeight >= 200 &&
      !theConsole.hasFullScreenMode(outWidth, outHeight)) {
    outWidth = desktopWidth;
    outHeight = desktopHeight;
  }
  setupVideo(outWidth, outHeight, dialog.force16(), dialog.fullScreen());
  checkArchiveImages(dataPath);
  // The viewer's controls; show time 0 is now (a --part run counts from its part's place in a
  // full run); --start runs the show unseen up to its time.
  const ShowPart from = g_options.startPart;
  startInput();
  const uint32_t origin = timeGetTime();
  viewerStart(from == ShowPart::Lights ? 0 : partStartShowMs(from));
  // A capture and a sound file record the show straight through.
  if (!g_options.capturePath.empty() || !g_options.wavPath.empty()) viewerDisableSeeks();
  if (g_options.startGiven) viewerSeek(g_options.startMs);
  playSequence(from);
  for (int kept = -1; viewerTakeRestart(kept);) {
    if (kept < 0) {
      startOver(origin, seed);
      viewerResumeAt(0);
      playSequence(ShowPart::Lights);
    } else {
      ShowPart group;
      bool inside = false;
      viewerResumeAt(checkpointRestore(kept, group, inside));
      playSequence(group, true, inside);
    }
  }

  // Shutdown.
  shutdownRoutine();
  finishRunModes();
  freeMulTable();
  printAnsiText();
  restoreNewHandler();
  freeIcon();
  return 0;
}

}  // namespace

int quillimarMain(int argc, char** argv) {
  switch (parseOptions(argc, argv, g_options)) {
    case ParseResult::ExitOk: return 0;
    case ParseResult::ExitUsage: return 2;
    case ParseResult::Run: break;
  }
  prepareRunModes(g_options, argv[0]);

  if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
    fprintf(stderr, "%s: %s\n", "WinMain() error", sdl::getError());
    return 1;
  }
  int status = demoMain();
  SDL_Quit();
  return status;
}
