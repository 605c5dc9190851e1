// The console over SDL's dummy video driver: modes, cursor, caption, key polling, error box.
#include <gtest/gtest.h>

#include <string>

#include "display/sdlptc.h"

namespace {

// Queues a key-down event on SDL's own queue so pollKey sees it as if typed. An ASSERT inside a
// void helper only returns from this helper, not from the calling test.
void pushKey(SDLKey key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// Queues SDL_QUIT, which the polling tests expect pollKey to report as 27.
void pushQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&e), 0);
}

}  // namespace

// Each case opens a 320x200 console with a mode and a window argument, then checks the pixel
// depth, cursor visibility and fullscreen flag. Mode 7 is expected to give 32 bits like MODE_32,
// and window 0 gives neither a visible cursor nor fullscreen.
TEST(Console, ModesAndWindowArguments) {
  struct Case {
    int mode, window, bits;
    bool cursor, fullscreen;
  } cases[] = {
      {MODE_32, WINDOW_NORMAL, 32, true, false},
      {7, WINDOW_NORMAL, 32, true, false},
      {MODE_16, WINDOW_FULLSCREEN, 16, false, true},
      {MODE_8, 0, 8, false, false},
  };
  for (const Case& c : cases) {
    // A fresh console per case, so each close() is checked to reset the width to zero before the
    // next case opens again.
    _qelPTC console;
    ASSERT_TRUE(console.open(320, 200, c.mode, c.window)) << c.mode;
    EXPECT_TRUE(console.isOpen());
    EXPECT_EQ(console.format().bits, c.bits) << c.mode;
    EXPECT_EQ(console.width(), 320);
    // The cursor state is global SDL state; SDL_QUERY reads it without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, c.cursor) << c.window;
    EXPECT_EQ((console.screen()->flags & SDL_FULLSCREEN) != 0, c.fullscreen) << c.window;
    console.close();
    EXPECT_FALSE(console.isOpen());
    EXPECT_EQ(console.width(), 0);
  }
}

TEST(Console, ClosedConsoleTouchesNothing) {
  // DeferVideo builds a console that is never opened, so every query must answer zero or false,
  // and every surface operation aimed at it must fail.
  _qelPTC console(_qelPTC::DeferVideo{});
  EXPECT_EQ(console.pollKey(), 0);
  EXPECT_EQ(console.capabilities(), 0u);
  EXPECT_EQ(console.videoMemory(), 0);
  EXPECT_EQ(console.showCursor(true), 0);
  EXPECT_FALSE(console.isVideoMemory());
  EXPECT_FALSE(console.isSystemMemory());
  _qelSurface s;
  ASSERT_TRUE(s.create(4, 4, FORMAT_XRGB8888));
  EXPECT_FALSE(s.createOn(&console, 4, 4, FORMAT_XRGB8888));
  EXPECT_TRUE(s.empty());  // the previous platform surface is already gone
  EXPECT_FALSE(s.createOnScreen(&console));
  _qelSurface frame;
  ASSERT_TRUE(frame.create(4, 4, FORMAT_XRGB8888));
  EXPECT_FALSE(frame.blitToConsole(&console, frame.rect(), frame.rect()));
}

// One pollKey call drains the whole queue and returns the last key seen. Quit then 'a' gives 'a',
// and space then quit gives 27.
TEST(Console, PollKeyDrainsAndKeepsTheLastKey) {
  _qelPTC console(320, 200, MODE_32, WINDOW_NORMAL);
  ASSERT_TRUE(console.isOpen());
  EXPECT_EQ(console.pollKey(), 0);
  pushQuit();
  EXPECT_EQ(console.pollKey(), 27);
  EXPECT_EQ(console.pollKey(), 0);  // drained
  pushQuit();
  pushKey(SDLK_a);
  EXPECT_EQ(console.pollKey(), 'a');
  pushKey(SDLK_SPACE);
  pushQuit();
  EXPECT_EQ(console.pollKey(), 27);

  // Mouse motion fills the optional mouse struct and button flags. LMASK sets left to 1 and leaves
  // right at 0.
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 100;
  motion.motion.y = 50;
  motion.motion.xrel = -3;
  motion.motion.state = SDL_BUTTON_LMASK;
  SDL_PushEvent(&motion);
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.keysym.sym = SDLK_q;
  SDL_PushEvent(&up);
  _qelMouse mouse;
  int left = 0, right = 0;
  EXPECT_EQ(console.pollKey(&mouse, &left, &right), 0);  // a key release is not a key
  EXPECT_EQ(mouse.x, 100);
  EXPECT_EQ(mouse.y, 50);
  EXPECT_EQ(mouse.xrel, -3);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 0);

  pushKey(SDLK_x);
  // anyKeyOrQuit consumes the queued key, so a second call on the empty queue answers false.
  EXPECT_TRUE(console.anyKeyOrQuit());
  EXPECT_FALSE(console.anyKeyOrQuit());
}

TEST(Console, CaptionIconAndBlit) {
  _qelPTC console(320, 200, MODE_16, WINDOW_NORMAL);
  ASSERT_TRUE(console.isOpen());
  // The caption is longer than the 8-byte buffer, so getCaption is expected to keep 7 characters
  // plus the terminator. A null buffer is refused.
  ASSERT_TRUE(console.setCaption("Quillimar 2.0 by Vantor"));
  char caption[8];
  ASSERT_TRUE(console.getCaption(caption, sizeof caption));
  EXPECT_STREQ(caption, "Quillim");
  EXPECT_FALSE(console.getCaption(nullptr, 4));
  EXPECT_FALSE(console.setIcon(nullptr));

  // A failed blit still reports true while the console is open.
  _qelSurface frame;
  ASSERT_TRUE(frame.createOn(&console, 320, 200, FORMAT_XRGB8888));
  frame.lock();
  // Locking the SDL surface directly, on top of frame.lock(), makes SDL reject the blit while the
  // console stays open.
  SDL_LockSurface(frame.sdlSurface());  // SDL refuses to blit a locked surface
  EXPECT_TRUE(frame.blitToConsole(&console, frame.rect(), frame.rect()));
  SDL_UnlockSurface(frame.sdlSurface());
  frame.unlock();

  // Into the 16-bit screen the blit packs 0x00RRGGBB as 5-6-5.
  ASSERT_TRUE(frame.clear(0xFF8000));
  EXPECT_TRUE(frame.blitToConsole(&console, frame.rect(), frame.rect()));
  const uint16_t* screen = static_cast<const uint16_t*>(console.screen()->pixels);
  // 0xFF8000 packs as red 0x1F << 11 = 0xF800, plus green 0x80 >> 2 = 0x20 shifted by 5 = 0x400,
  // plus blue 0, giving 0xFC00.
  EXPECT_EQ(screen[0], 0xFC00);
}

TEST(Console, ErrorCutsTheTextAndCloses) {
  _qelPTC console(320, 200, MODE_32, WINDOW_NORMAL);
  ASSERT_TRUE(console.isOpen());
  // 2000 characters plus '!' are more than the message holds. The captured stderr keeps only the
  // first 1023 characters and a newline, so the '!' is lost, and error() also closes the console.
  std::string longText(2000, 'x');
  testing::internal::CaptureStderr();
  console.error("%s!", longText.c_str());
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown, std::string(1023, 'x') + "\n");
  EXPECT_FALSE(console.isOpen());
}

TEST(Console, GlAttributesAndExtensionList) {
  _qelPTC console(320, 200, MODE_32, WINDOW_NORMAL);
  // Attribute ids 0 and 13 are refused by both setGLAttribute and getGLAttribute, while id 5 is
  // accepted.
  EXPECT_FALSE(console.setGLAttribute(0, 1));
  EXPECT_FALSE(console.setGLAttribute(13, 1));
  EXPECT_TRUE(console.setGLAttribute(5, 16));
  int value = 0;
  EXPECT_FALSE(console.getGLAttribute(13, &value));
  EXPECT_FALSE(console.hasGLExtension("GL_ARB_multitexture"));  // not a GL mode

  // extensionListHas matches only whole space-separated entries. A prefix, a suffix, two entries
  // at once, the empty name and a name glued to another entry all fail. An exact entry that
  // follows a longer one with the same start is still found.
  const char* list = "GL_ARB_multitexture GL_EXT_abgr GL_EXT_bgra";
  EXPECT_TRUE(extensionListHas(list, "GL_EXT_bgra"));  // the last entry
  EXPECT_TRUE(extensionListHas(list, "GL_ARB_multitexture"));
  EXPECT_FALSE(extensionListHas(list, "GL_ARB_multi"));  // only the first part of an entry
  EXPECT_FALSE(extensionListHas(list, "abgr"));
  EXPECT_FALSE(extensionListHas(list, "GL_EXT_abgr GL_EXT_bgra"));
  EXPECT_FALSE(extensionListHas(list, ""));
  EXPECT_FALSE(extensionListHas("GL_fooGL_foo", "GL_foo"));
  EXPECT_TRUE(extensionListHas("GL_foo2 GL_foo", "GL_foo"));
}

TEST(Console, LinkedVersion) {
  _qelPTC console(_qelPTC::DeferVideo{});
  EXPECT_EQ(console.linkedVersion(), 1215);
}
