// The settings dialog: defaults, initialisation from the settings, OK and Cancel, driven by
// synthetic events through SDL's dummy video driver.
#include "src/configdialog.h"

#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "platform/dialogbox.h"
#include "src/options.h"

namespace {

// Where the template puts each control, in dialog units: the tests click the middle of it.
struct UnitRect {
  // id is the control's command id; x and y are its top-left corner and cx and cy its size, all in
  // dialog units that dialogbox::unitsToPixelsX/Y turn into pixels.
  int id, x, y, cx, cy;
};
// The seven controls the tests click. Going by the cases below, 108, 109 and 110 choose 320x200,
// 640x480 and 800x600, 106 toggles full screen, 107 toggles 16 bits, 1 is OK and 3 is Cancel; the
// group box is absent, so it cannot be clicked.
const UnitRect kLayout[] = {
    {108, 22, 20, 99, 10}, {109, 22, 35, 68, 10}, {110, 22, 50, 68, 10}, {106, 34, 76, 54, 10},
    {107, 34, 90, 58, 10}, {1, 16, 114, 40, 14},  {3, 85, 114, 40, 14},
};

// SDL_PushEvent returns 0 once the event is queued; the dialog's loop reads it later, which is why
// every test pushes its input before calling show().
void pushEvent(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 0); }

// Converts the corner and half of the converted size separately, so the point is the control's
// pixel centre whatever rounding the conversion does.
void pushClick(int id) {
  for (const UnitRect& u : kLayout) {
    if (u.id != id) continue;
    const int x = dialogbox::unitsToPixelsX(u.x) + dialogbox::unitsToPixelsX(u.cx) / 2;
    const int y = dialogbox::unitsToPixelsY(u.y) + dialogbox::unitsToPixelsY(u.cy) / 2;
    // Both halves at the same point are needed: the dialog acts on a release over the control that
    // took the press.
    for (Uint8 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<Uint16>(x);
      e.button.y = static_cast<Uint16>(y);
      pushEvent(e);
    }
    return;
  }
  // Reached only when the id is not in kLayout; FAIL() records the failure and returns from this
  // helper.
  FAIL() << "no control " << id;
}

// Only the key symbol is set; down and up are both sent because Space clicks on release while
// Enter acts on the press.
void pushKey(SDLKey sym) {
  for (Uint8 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    pushEvent(e);
  }
}

// SDL's video is up before the dialog opens, so events can wait in the queue for it.
struct ConfigDialogTest : testing::Test {
  // The settings live in static state, so they are reset before each test. Video is initialised
  // here so the pushed events wait in SDL's queue for the dialog.
  void SetUp() override {
    CConfigDialog::resetDefaults();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE), 0) << SDL_GetError();
  }
  // Resets again so the static settings do not leak into the tests without this fixture.
  void TearDown() override {
    SDL_Quit();
    CConfigDialog::resetDefaults();
  }
};

// A snapshot of what the dialog reports; the operator<< lets gtest print a mismatch, for example
// "640x480 window 32".
struct Settings {
  int width, height;
  bool fullScreen, force16;
  bool operator==(const Settings&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Settings& s) {
  return os << s.width << "x" << s.height << (s.fullScreen ? " full" : " window")
            << (s.force16 ? " 16" : " 32");
}
// A fresh dialog reads back the static settings, so this shows what an earlier dialog left behind.
Settings current() {
  CConfigDialog d;
  return {d.width(), d.height(), d.fullScreen(), d.force16()};
}

TEST_F(ConfigDialogTest, OkAtOnceGivesTheDefaults) {
  pushKey(SDLK_RETURN);
  CConfigDialog dialog;
  EXPECT_TRUE(dialog.show());
  EXPECT_FALSE(dialog.failed());
  EXPECT_EQ(current(), (Settings{320, 200, true, false}));
  EXPECT_EQ(CConfigDialog::resolutionIndex(), 0);
}

// Each case starts from the defaults (320x200, full screen, 32 bits) and queues its input before
// the dialog exists.
TEST_F(ConfigDialogTest, ChoicesTakeEffectOnOk) {
  struct Case {
    const char* name;
    void (*input)();
    Settings want;
  };
  const Case cases[] = {
      {"mouse: 640x480 in a window",
       [] {
         pushClick(109);
         pushClick(106);
         pushClick(1);
       },
       {640, 480, false, false}},
      {"mouse: 800x600 forced to 16 bits, changed minds on the way",
       [] {
         pushClick(109);
         // 110 replaces 109's choice, and the two clicks on 106 turn full screen off and on again,
         // so only the size and 16 bits change.
         pushClick(110);
         pushClick(107);
         pushClick(106);
         pushClick(106);
         pushClick(1);
       },
       {800, 600, true, true}},
      {"keyboard: arrows, tabs and space",
       [] {
         // Focus starts on the checked 320x200 button, and each arrow both moves the focus and
         // chooses.
         pushKey(SDLK_DOWN);   // 640x480
         pushKey(SDLK_DOWN);   // 800x600
         pushKey(SDLK_TAB);    // Fullscreen
         pushKey(SDLK_SPACE);  // off
         pushKey(SDLK_TAB);    // Force 16bpp
         pushKey(SDLK_SPACE);  // on
         pushKey(SDLK_RETURN);
       },
       {800, 600, false, true}},
      {"keyboard: space on the OK button",
       [] {
         pushKey(SDLK_DOWN);
         // From 640x480, Tab goes to 800x600, Fullscreen, Force 16bpp and then OK, so Space clicks
         // OK.
         for (int i = 0; i < 4; ++i) pushKey(SDLK_TAB);
         pushKey(SDLK_SPACE);
       },
       {640, 480, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CConfigDialog::resetDefaults();
    c.input();
    CConfigDialog dialog;
    EXPECT_TRUE(dialog.show());
    EXPECT_EQ(current(), c.want);
  }
}

TEST_F(ConfigDialogTest, CancelEscapeAndClosingKeepTheSettings) {
  struct Case {
    const char* name;
    void (*input)();
  };
  const Case cases[] = {
      {"Cancel button",
       [] {
         pushClick(108);
         pushClick(107);
         pushClick(3);
       }},
      {"Escape",
       [] {
         pushClick(110);
         pushKey(SDLK_ESCAPE);
       }},
      {"window closed",
       [] {
         pushClick(106);
         SDL_Event e{};
         e.type = SDL_QUIT;
         pushEvent(e);
       }},
      {"Enter on the Cancel button",
       [] {
         for (int i = 0; i < 5; ++i) pushKey(SDLK_TAB);  // from 640x480 round to Cancel
         pushKey(SDLK_RETURN);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from 640x480 in a window at 32 bits, and its input changes something
    // before cancelling, so the expectation proves the change was undone.
    CConfigDialog::setResolutionIndex(1);
    CConfigDialog::setFullScreen(false);
    CConfigDialog::setForce16(false);
    c.input();
    CConfigDialog dialog;
    EXPECT_FALSE(dialog.show());
    EXPECT_FALSE(dialog.failed());
    EXPECT_EQ(current(), (Settings{640, 480, false, false}));
  }
}

// Twelve combinations; each queues its own Return so that every dialog ends at once.
TEST_F(ConfigDialogTest, TheDialogStartsFromTheCurrentSettings) {
  // OK at once hands back exactly what the dialog was shown with.
  for (int index : {0, 1, 2}) {
    for (bool full : {false, true}) {
      for (bool force16 : {false, true}) {
        CConfigDialog::setResolutionIndex(index);
        CConfigDialog::setFullScreen(full);
        CConfigDialog::setForce16(force16);
        pushKey(SDLK_RETURN);
        CConfigDialog dialog;
        EXPECT_TRUE(dialog.show());
        EXPECT_EQ(CConfigDialog::resolutionIndex(), index);
        EXPECT_EQ(dialog.fullScreen(), full);
        EXPECT_EQ(dialog.force16(), force16);
      }
    }
  }
}

TEST_F(ConfigDialogTest, AnUnknownIndexShowsNoChoiceAndOkMakesIt800x600) {
  // No radio button is checked for it, and OK reads "neither of the first two" as the third.
  CConfigDialog::setResolutionIndex(7);
  // width() already maps the unknown index to 320x200 before any dialog is shown.
  EXPECT_EQ(current().width, 320);
  pushKey(SDLK_RETURN);
  CConfigDialog dialog;
  EXPECT_TRUE(dialog.show());
  EXPECT_EQ(CConfigDialog::resolutionIndex(), 2);
}

// No fixture: width() and height() need no video. Indexes 3 and -1 fall back to 320x200, and the
// reset at the end clears the static index.
TEST(ConfigDialogSettings, ResolutionIndexGivesTheOutputSize) {
  struct Case {
    int index, width, height;
  };
  for (Case c : {Case{0, 320, 200}, Case{1, 640, 480}, Case{2, 800, 600}, Case{3, 320, 200},
                 Case{-1, 320, 200}}) {
    CConfigDialog::setResolutionIndex(c.index);
    CConfigDialog d;
    EXPECT_EQ(d.width(), c.width) << c.index;
    EXPECT_EQ(d.height(), c.height) << c.index;
  }
  CConfigDialog::resetDefaults();
}

TEST(ConfigDialogSettings, PresetsFromTheCommandLine) {
  struct Case {
    std::vector<const char*> args;
    Settings want;
  };
  const Case cases[] = {
      {{}, {320, 200, true, false}},
      {{"--mode", "800x600"}, {800, 600, true, false}},
      {{"--window", "--16bpp"}, {320, 200, false, true}},
      {{"--mode", "640x480", "--window", "--fullscreen"}, {640, 480, true, false}},
      {{"--fullscreen", "--window", "--mode", "320x200"}, {320, 200, false, false}},
  };
  for (const Case& c : cases) {
    // argv[0] is a placeholder name; parseOptions reads only what follows it.
    std::vector<char*> argv{const_cast<char*>("quillimar")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    Options options;
    ASSERT_EQ(parseOptions(static_cast<int>(argv.size()), argv.data(), options), ParseResult::Run);
    CConfigDialog::resetDefaults();
    CConfigDialog::applyPresets(options);
    EXPECT_EQ(current(), c.want) << c.args.size() << " arguments";
  }
  CConfigDialog::resetDefaults();
}

// Which size the show opens, on a 1920x1080 desktop and where the platform knows none (0x0).
TEST(ConfigDialogSettings, OutputSizeTakesTheDesktopForPlainFullScreen) {
  struct Case {
    std::vector<const char*> args;
    int desktopW, desktopH, w, h;
  };
  const Case cases[] = {
      {{}, 1920, 1080, 1920, 1080},                            // full screen, nothing chosen
      {{}, 0, 0, 320, 200},                                    // desktop unknown (dummy driver)
      {{"--window"}, 1920, 1080, 320, 200},                    // a window keeps the dialog's size
      {{"--mode", "320x200"}, 1920, 1080, 320, 200},           // an explicit size is kept
      {{"--mode", "640x480"}, 1920, 1080, 640, 480},
      {{"--mode", "1280x720", "--window"}, 1920, 1080, 1280, 720},
      {{"--mode", "desktop", "--window"}, 1920, 1080, 1920, 1080},
      {{"--mode", "desktop"}, 0, 0, 320, 200},
      {{"--mode", "1024x768", "--mode", "800x600"}, 1920, 1080, 800, 600},  // the last wins
  };
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("quillimar")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    Options options;
    ASSERT_EQ(parseOptions(static_cast<int>(argv.size()), argv.data(), options), ParseResult::Run);
    CConfigDialog::resetDefaults();
    CConfigDialog::applyPresets(options);
    CConfigDialog d;
    int w = 0, h = 0;
    // The desktop size is passed in; a 0x0 desktop makes full screen and "desktop" fall back to
    // the dialog's own size.
    d.outputSize(c.desktopW, c.desktopH, w, h);
    EXPECT_EQ(w, c.w) << c.args.size() << " arguments, desktop " << c.desktopW;
    EXPECT_EQ(h, c.h) << c.args.size() << " arguments, desktop " << c.desktopW;
  }
  CConfigDialog::resetDefaults();
}

// A size outside the three buttons checks none of them: OK keeps it, a button replaces it.
TEST_F(ConfigDialogTest, AnOtherSizeIsKeptUnlessAButtonIsPicked) {
  // The fields are set directly, without parsing. 1280x720 matches none of the three buttons, so
  // the first dialog shows no choice and OK keeps that size.
  Options options;
  options.modeWidth = 1280;
  options.modeHeight = 720;
  CConfigDialog::applyPresets(options);
  pushKey(SDLK_RETURN);
  CConfigDialog first;
  EXPECT_TRUE(first.show());
  EXPECT_EQ(current(), (Settings{1280, 720, true, false}));

  // The second dialog starts from 1280x720, and clicking 640x480 replaces it while full screen
  // stays on.
  pushClick(109);
  pushClick(1);
  CConfigDialog second;
  EXPECT_TRUE(second.show());
  EXPECT_EQ(current(), (Settings{640, 480, true, false}));
}

// Uses no fixture because SDL must start without video; the driver name makes the dialog's own
// video start fail.
TEST(ConfigDialogWindow, ClosesVideoAfterwardsAndReportsAWindowItCannotOpen) {
  // Without a video driver the dialog cannot open: it says so, and the result is not a cancel.
  const char* old = getenv("SDL_VIDEODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_NOPARACHUTE), 0);
  CConfigDialog::setResolutionIndex(2);
  CConfigDialog dialog;
  // The failure message goes to stdout, so it is captured around show().
  testing::internal::CaptureStdout();
  EXPECT_FALSE(dialog.show());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(dialog.failed());
  EXPECT_NE(out.find("can't show the settings dialog"), std::string::npos) << out;
  // A failed dialog leaves the settings as they were, and failed() separates this case from a
  // cancel.
  EXPECT_EQ(CConfigDialog::resolutionIndex(), 2);
  // Video must be shut down even after the failure.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  SDL_Quit();
  // Restores the variable exactly as found: set back to its old value, or unset if it was absent.
  if (old) setenv("SDL_VIDEODRIVER", saved.c_str(), 1); else unsetenv("SDL_VIDEODRIVER");
  CConfigDialog::resetDefaults();
}

}  // namespace
