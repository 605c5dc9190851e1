// The dialog stand-in: focus, keyboard and mouse rules, drawing, and the window's life, with
// SDL's dummy video driver.
#include "platform/dialogbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace dialogbox;

namespace {

// A small dialog in the shape of the settings dialog: a group box opening the only group,
// three radio buttons, two check boxes, a default button and a second button.
DialogTemplate sampleTemplate() {
  return {"Sample dialog", 10, 10, 147, 136,
          {
              {50, ControlKind::GroupBox, " Pick: ", 17, 9, 110, 58, true, false},
              {51, ControlKind::AutoRadioButton, "one", 22, 20, 99, 10, false, true},
              {52, ControlKind::AutoRadioButton, "two", 22, 35, 68, 10, false, true},
              {53, ControlKind::AutoRadioButton, "three", 22, 50, 68, 10, false, true},
              {60, ControlKind::AutoCheckBox, "flag a", 34, 76, 54, 10, false, true},
              {61, ControlKind::AutoCheckBox, "flag b", 34, 90, 58, 10, false, true},
              {1, ControlKind::DefPushButton, "OK", 16, 114, 40, 14, false, true},
              {3, ControlKind::PushButton, "Cancel", 85, 114, 40, 14, false, true},
          }};
}

SDL_Event key(SDLKey sym, bool down = true, SDLMod mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event mouse(Uint8 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
  } else {
    e.button.button = button;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
  }
  return e;
}

struct Centre {
  int x, y;
};
Centre centreOf(const DialogBox& box, int id) {
  PixelRect r = box.controlRect(id);
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// Press and release the left button at the centre of a control; the command it gives.
int clickOn(DialogBox& box, int id) {
  Centre c = centreOf(box, id);
  EXPECT_EQ(box.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, c.x, c.y)), 0);
  return box.handleEvent(mouse(SDL_MOUSEBUTTONUP, c.x, c.y));
}

int press(DialogBox& box, SDLKey sym, SDLMod mod = KMOD_NONE) {
  return box.handleEvent(key(sym, true, mod)) | box.handleEvent(key(sym, false, mod));
}

TEST(DialogBox, DialogUnitsBecomePixelsOfATenPointFont) {
  DialogBox box(sampleTemplate());
  EXPECT_EQ(box.clientWidth(), 257);
  EXPECT_EQ(box.clientHeight(), 272);
  PixelRect ok = box.controlRect(1);
  EXPECT_EQ(ok.x, 28);
  EXPECT_EQ(ok.y, 228);
  EXPECT_EQ(ok.w, 70);
  EXPECT_EQ(ok.h, 28);
  PixelRect none = box.controlRect(999);
  EXPECT_EQ(none.w, 0);
}

TEST(DialogBox, MouseClicksActOnReleaseOverTheSameControl) {
  DialogBox box(sampleTemplate());
  box.setChecked(51, true);
  box.start();

  // A radio button takes the choice from the others in its group.
  EXPECT_EQ(clickOn(box, 52), 52);
  EXPECT_FALSE(box.checked(51));
  EXPECT_TRUE(box.checked(52));
  EXPECT_EQ(box.focusId(), 52);

  // A check box toggles.
  EXPECT_EQ(clickOn(box, 60), 60);
  EXPECT_TRUE(box.checked(60));
  EXPECT_EQ(clickOn(box, 60), 60);
  EXPECT_FALSE(box.checked(60));

  // Pressed on one control and let go elsewhere: nothing happens.
  Centre r3 = centreOf(box, 53), cancel = centreOf(box, 3), ok = centreOf(box, 1);
  box.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, r3.x, r3.y));
  box.handleEvent(mouse(SDL_MOUSEMOTION, cancel.x, cancel.y));
  EXPECT_EQ(box.handleEvent(mouse(SDL_MOUSEBUTTONUP, cancel.x, cancel.y)), 0);
  EXPECT_FALSE(box.checked(53));
  box.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, ok.x, ok.y));
  EXPECT_EQ(box.handleEvent(mouse(SDL_MOUSEBUTTONUP, cancel.x, cancel.y)), 0);

  // The group box's frame and the dialog's face are not controls; nor is the right button.
  PixelRect group = box.controlRect(50);
  EXPECT_EQ(box.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, group.x + 1, group.y + group.h - 2)), 0);
  EXPECT_EQ(box.handleEvent(mouse(SDL_MOUSEBUTTONUP, group.x + 1, group.y + group.h - 2)), 0);
  EXPECT_EQ(box.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, ok.x, ok.y, SDL_BUTTON_RIGHT)), 0);
  EXPECT_EQ(box.handleEvent(mouse(SDL_MOUSEBUTTONUP, ok.x, ok.y, SDL_BUTTON_RIGHT)), 0);

  EXPECT_EQ(clickOn(box, 3), 3);
  EXPECT_EQ(clickOn(box, 1), 1);
  EXPECT_TRUE(box.checked(52));
  EXPECT_FALSE(box.checked(51) || box.checked(53));
}

TEST(DialogBox, FirstFocusGoesToTheChosenRadioButton) {
  for (int chosen : {0, 51, 52, 53}) {
    DialogBox box(sampleTemplate());
    if (chosen) box.setChecked(chosen, true);
    box.start();
    EXPECT_EQ(box.focusId(), chosen ? chosen : 51);
  }
}

TEST(DialogBox, TabVisitsEveryTabStopBothWays) {
  DialogBox box(sampleTemplate());
  box.start();
  const std::vector<int> order = {51, 52, 53, 60, 61, 1, 3, 51};
  for (size_t i = 1; i < order.size(); ++i) {
    EXPECT_EQ(press(box, SDLK_TAB), 0);
    EXPECT_EQ(box.focusId(), order[i]);
  }
  for (size_t i = order.size() - 1; i-- > 0;) {
    press(box, SDLK_TAB, KMOD_LSHIFT);
    EXPECT_EQ(box.focusId(), order[i]);
  }
  // Moving the focus with Tab chooses nothing.
  EXPECT_FALSE(box.checked(51) || box.checked(52) || box.checked(53));
}

TEST(DialogBox, ArrowsMoveWithinTheGroupAndChooseRadioButtons) {
  DialogBox box(sampleTemplate());
  box.setChecked(51, true);
  box.start();
  struct Step {
    SDLKey key;
    int focus, command, radio;  // radio: the one checked afterwards
  };
  const Step steps[] = {
      {SDLK_DOWN, 52, 52, 52}, {SDLK_RIGHT, 53, 53, 53}, {SDLK_DOWN, 60, 0, 53},
      {SDLK_DOWN, 61, 0, 53},  {SDLK_UP, 60, 0, 53},     {SDLK_LEFT, 53, 0, 53},
      {SDLK_UP, 52, 52, 52},   {SDLK_UP, 51, 51, 51},
      // The group runs from the group box to the last control, so the arrows wrap round it.
      {SDLK_UP, 3, 0, 51},     {SDLK_DOWN, 51, 0, 51},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(box.handleEvent(key(s.key)), s.command) << "to " << s.focus;
    EXPECT_EQ(box.focusId(), s.focus);
    for (int id : {51, 52, 53}) EXPECT_EQ(box.checked(id), id == s.radio) << id;
  }
  EXPECT_FALSE(box.checked(60) || box.checked(61));
}

TEST(DialogBox, SpaceClicksOnReleaseEnterAndEscapeEndTheDialog) {
  DialogBox box(sampleTemplate());
  box.start();  // focus on the first radio button, nothing chosen
  EXPECT_EQ(box.handleEvent(key(SDLK_SPACE)), 0);
  EXPECT_FALSE(box.checked(51));
  EXPECT_EQ(box.handleEvent(key(SDLK_SPACE, false)), 51);
  EXPECT_TRUE(box.checked(51));

  press(box, SDLK_TAB);
  press(box, SDLK_TAB);
  press(box, SDLK_TAB);
  ASSERT_EQ(box.focusId(), 60);
  EXPECT_EQ(press(box, SDLK_SPACE), 60);
  EXPECT_TRUE(box.checked(60));
  // Space let go after the focus moved on clicks nothing.
  box.handleEvent(key(SDLK_SPACE));
  press(box, SDLK_TAB);
  EXPECT_EQ(box.handleEvent(key(SDLK_SPACE, false)), 0);
  EXPECT_FALSE(box.checked(61));

  // Enter is the default button unless a push button has the focus.
  EXPECT_EQ(box.handleEvent(key(SDLK_RETURN)), 1);
  EXPECT_EQ(box.handleEvent(key(SDLK_KP_ENTER)), 1);
  press(box, SDLK_TAB);
  press(box, SDLK_TAB);
  ASSERT_EQ(box.focusId(), 3);
  EXPECT_EQ(box.handleEvent(key(SDLK_RETURN)), 3);
  EXPECT_EQ(press(box, SDLK_SPACE), 3);

  EXPECT_EQ(box.handleEvent(key(SDLK_ESCAPE)), kIdCancel);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(box.handleEvent(quit), kIdCancel);
  // Other keys do nothing.
  EXPECT_EQ(press(box, SDLK_a), 0);
  EXPECT_EQ(box.focusId(), 3);
}

uint32_t pixelAt(const std::vector<uint32_t>& buf, int w, int x, int y) { return buf[y * w + x]; }

TEST(DialogBox, DrawingShowsTheChoiceAndTheTexts) {
  DialogBox box(sampleTemplate());
  box.setChecked(52, true);
  box.start();
  const int w = box.clientWidth() + 20, h = box.clientHeight() + 10;  // a window made larger
  std::vector<uint32_t> before(w * h), after(w * h);
  box.render(before.data(), w, h, w * 4);
  clickOn(box, 53);
  box.render(after.data(), w, h, w * 4);

  // The dot sits in the middle of the chosen radio button's circle.
  auto dotCentre = [&](int id) {
    PixelRect r = box.controlRect(id);
    return Centre{r.x + 6, r.y + (r.h - 13) / 2 + 6};
  };
  Centre two = dotCentre(52), three = dotCentre(53);
  EXPECT_EQ(pixelAt(before, w, two.x, two.y), 0x000000u);
  EXPECT_EQ(pixelAt(before, w, three.x, three.y), 0xFFFFFFu);
  EXPECT_EQ(pixelAt(after, w, two.x, two.y), 0xFFFFFFu);
  EXPECT_EQ(pixelAt(after, w, three.x, three.y), 0x000000u);

  // Each label is inked inside its control (the group box's along its top edge), and the area
  // beyond the dialog is plain face.
  for (int id : {50, 51, 52, 53, 60, 61, 1, 3}) {
    PixelRect r = box.controlRect(id);
    int ink = 0;
    for (int y = r.y; y < r.y + std::min(r.h, 20); ++y)
      for (int x = r.x + 14; x < r.x + r.w - 4; ++x) ink += pixelAt(before, w, x, y) == 0;
    EXPECT_GT(ink, 10) << "control " << id;
  }
  for (int y = 0; y < h; ++y)
    for (int x = box.clientWidth(); x < w; ++x) ASSERT_EQ(pixelAt(after, w, x, y), 0xD4D0C8u);
}

// The window's whole life: caption and size, events, and SDL's video left as it was found.
TEST(DialogBox, RunModalOpensItsWindowAndShutsVideoDownAgain) {
  ASSERT_EQ(SDL_Init(SDL_INIT_NOPARACHUTE), 0);
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

  DialogBox box(sampleTemplate());
  std::vector<int> commands;
  int shownW = 0, shownH = 0, resizedW = 0;
  std::string caption;
  auto onShown = [&] {
    SDL_Surface* s = SDL_GetVideoSurface();
    shownW = s ? s->w : 0;
    shownH = s ? s->h : 0;
    char* title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    caption = title ? title : "";
    SDL_Event e{};
    e.type = SDL_VIDEORESIZE;
    e.resize.w = 300;
    e.resize.h = 290;
    SDL_PushEvent(&e);
    SDL_Event k = key(SDLK_DOWN);  // focus 51 -> 52, a command the owner ignores
    SDL_PushEvent(&k);
    k = key(SDLK_ESCAPE);
    SDL_PushEvent(&k);
  };
  auto onCommand = [&](int id) {
    commands.push_back(id);
    if (SDL_Surface* s = SDL_GetVideoSurface()) resizedW = s->w;
    return id == kIdCancel;
  };
  std::string error;
  ASSERT_TRUE(box.runModal(onCommand, &error, onShown)) << error;
  EXPECT_EQ(shownW, 257);
  EXPECT_EQ(shownH, 272);
  EXPECT_EQ(resizedW, 300);
  EXPECT_EQ(caption, "Sample dialog");
  EXPECT_EQ(commands, (std::vector<int>{52, kIdCancel}));
  EXPECT_TRUE(box.checked(52));

  // Gone again, so the show can open its own screen.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(SDL_GetVideoSurface(), nullptr);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  SDL_Surface* screen = SDL_SetVideoMode(640, 480, 32, SDL_SWSURFACE);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->w, 640);
  SDL_Quit();
}

TEST(DialogBox, RunModalReportsAWindowItCannotOpen) {
  const char* old = getenv("SDL_VIDEODRIVER");
  std::string saved = old ? old : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_NOPARACHUTE), 0);
  DialogBox box(sampleTemplate());
  bool asked = false;
  std::string error;
  EXPECT_FALSE(box.runModal([&](int) { return asked = true; }, &error));
  EXPECT_FALSE(asked);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  SDL_Quit();
  if (old) setenv("SDL_VIDEODRIVER", saved.c_str(), 1); else unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
