// The presenter, the key polls, the transitions and mulTable, on the dummy video driver and the
// virtual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/sdlptc.h"
#include "platform/clock.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/driver.h"
#include "src/input.h"
#include "src/toolkit/multable.h"
#include "src/toolkit/transitions.h"
#include "tests/display/fixtures.h"

namespace {

// Queues a key-down event with only its type and key set; the polls under test read it from SDL's
// queue later.
void pushKey(int key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = static_cast<SDLKey>(key);
  SDL_PushEvent(&e);
}

// Frame pixel (x, y) = y << 16 | x, so a sample names its source.
void fillCoordinates(_qelSurface& s) {
  // Pitch is in bytes, so a row starts at pitch / 4 words. For example, pixel (319, 199) holds 199
  // << 16 | 319, and any scaled sample can be traced back to its source column and row.
  uint32_t* p = static_cast<uint32_t*>(s.lock());
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) p[y * s.pitch() / 4 + x] = static_cast<uint32_t>(y << 16 | x);
  s.unlock();
}

// Each test starts on the virtual clock at 1000 ms, with the quit flag cleared and mulTable
// rebuilt. TearDown destroys the presenter before the surfaces and console it was made on. Looping
// tests call TearDown then SetUp between cases to reopen at another size.
class Show : public testing::Test {
 protected:
  void SetUp() override {
    clockSetMode(ClockMode::Virtual);
    clockSetNow(1000);
    quitRequested = 0;
    setupMulTable();
  }
  void TearDown() override {
    CMirelleSurface::destroy();
    for (_qelSurface& s : displaySurface) s.reset();
    theConsole.close();
    clockSetMode(ClockMode::Real);
  }
  // Scaling is asked for only when the window differs from the 320x200 frame, so openAt(320, 200)
  // leaves the presenter inactive.
  void openAt(int w, int h, int mode = MODE_32) {
    ASSERT_TRUE(theConsole.open(w, h, mode, WINDOW_NORMAL));
    for (_qelSurface& s : displaySurface)
      ASSERT_TRUE(s.createOn(&theConsole, 320, 200, FORMAT_XRGB8888));
    ASSERT_TRUE(CMirelleSurface::create(&theConsole, w != 320 || h != 200, 320, 200, w, h));
  }
};

}  // namespace

// Entry a << 8 | b holds a * b >> 8, for example 255 * 255 = 65025, >> 8 = 254. Masking the low 16
// bits of the address with 0xFFFF gives zero only on a 64K boundary, and the table must lie wholly
// inside the 131072-byte bigbuffer.
TEST_F(Show, MulTableSitsOnA64KBoundary) {
  ASSERT_NE(mulTable, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mulTable) & 0xFFFF, 0u);
  EXPECT_GE(mulTable, bigbuffer);
  EXPECT_LE(mulTable + 65536, bigbuffer + 131072);
  EXPECT_EQ(mulTable[255 << 8 | 255], 254);
  EXPECT_EQ(mulTable[128 << 8 | 3], 1);
  EXPECT_EQ(mulRow(100)[200], (100 * 200) >> 8);
  EXPECT_EQ(mulTable[0 << 8 | 255], 0);
}

// Steps are 10-bit fixed point, truncated: 320 * 1024 / 640 = 512, 200 * 1024 / 480 = 426.67 ->
// 426, 320 * 1024 / 800 = 409.6 -> 409 and 200 * 1024 / 600 = 341.33 -> 341. The last pixel still
// reaches the frame corner, for example 639 * 512 >> 10 = 319 and 599 * 341 >> 10 = 199. Both the
// destination surface and the screen must match.
TEST_F(Show, PresenterScalesExactlyAtBothSizes) {
  struct Case {
    int w, h, hstep, vstep;
  } cases[] = {{640, 480, 512, 426}, {800, 600, 409, 341}};
  for (const Case& c : cases) {
    openAt(c.w, c.h);
    ASSERT_TRUE(CMirelleSurface::active());
    _qelSurface& frame = displaySurface[0];
    fillCoordinates(frame);
    ASSERT_TRUE(CMirelleSurface::present(frame));
    _qelSurface& dest = *CMirelleSurface::destSurface();
    EXPECT_EQ(CMirelleSurface::fixedStep(320, c.w), c.hstep);
    EXPECT_EQ(CMirelleSurface::fixedStep(200, c.h), c.vstep);
    const uint32_t* d = static_cast<const uint32_t*>(dest.lock());
    const uint32_t* screen = static_cast<const uint32_t*>(theConsole.screen()->pixels);
    int wrong = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        uint32_t want = static_cast<uint32_t>(((y * c.vstep) >> 10) << 16 | ((x * c.hstep) >> 10));
        wrong += d[y * dest.pitch() / 4 + x] != want;
        wrong += screen[y * theConsole.screen()->pitch / 4 + x] != want;
      }
    }
    dest.unlock();
    EXPECT_EQ(wrong, 0) << c.w;
    EXPECT_EQ(pixel32(dest, c.w - 1, c.h - 1), (199u << 16) | 319u);
    TearDown();
    SetUp();
  }
}

// Column 7 samples 7 * 512 >> 10 = 3. Row 2 gives 852 >> 10 = 0 and row 3 gives 1278 >> 10 = 1. At
// 800x600 the part rect scales by 2.5 across and 3 down: 10 -> 25, 10 -> 30, 100 -> 250, 50 ->
// 150.
TEST_F(Show, PresenterSpotChecks) {
  openAt(640, 480);
  fillCoordinates(displaySurface[1]);
  ASSERT_TRUE(CMirelleSurface::present(displaySurface[1]));
  _qelSurface& dest = *CMirelleSurface::destSurface();
  for (int y : {0, 1, 2}) EXPECT_EQ(pixel32(dest, 7, y), 3u) << y;  // rows 0-2 sample row 0
  EXPECT_EQ(pixel32(dest, 639, 479), (199u << 16) | 319u);
  Rect r = CMirelleSurface::scaledRect(Rect{0, 0, 320, 200}, 320, 200, CMirelleSurface::pictureRect(640, 480));
  EXPECT_EQ(r.w, 640);
  EXPECT_EQ(r.h, 480);
  Rect part = CMirelleSurface::scaledRect(Rect{10, 10, 100, 50}, 320, 200, CMirelleSurface::pictureRect(800, 600));
  EXPECT_EQ(part.x, 25);
  EXPECT_EQ(part.y, 30);
  EXPECT_EQ(part.w, 250);
  EXPECT_EQ(part.h, 150);
  EXPECT_TRUE(CMirelleSurface::presentRect(displaySurface[1], Rect{0, 0, 320, 200}));

  // An 8-bit frame would be read past its rows as 4-byte words: refused.
  _qelSurface indexed;
  ASSERT_TRUE(indexed.createOn(&theConsole, 320, 200, FORMAT_INDEX8));
  EXPECT_FALSE(CMirelleSurface::scale(indexed));
  // A frame taller than the size given at creation only fills the rows there are.
  _qelSurface tall;
  ASSERT_TRUE(tall.createOn(&theConsole, 320, 400, FORMAT_XRGB8888));
  fillCoordinates(tall);
  EXPECT_TRUE(CMirelleSurface::scale(tall));
}

// Any other size: the largest 4:3 picture, centred on black, each output pixel sampling the
// source pixel under its centre.
TEST_F(Show, PresenterFitsOtherSizesAt4To3OnBlack) {
  // The picture height or width is truncated and the offset halves the leftover. For 1920x1080 the
  // width is 1080 * 4 / 3 = 1440 and x = 480 / 2 = 240. For 1280x1024 the height is 960 and y =
  // 32. For 321x200 the width is 266.67 -> 266 and x = 55 / 2 -> 27.
  struct Case {
    int w, h;
    Rect picture;
  } cases[] = {
      {1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
      {1280, 1024, {0, 32, 1280, 960}},    // tall: bars above and below
      {1024, 768, {0, 0, 1024, 768}},      // 4:3 already
      {321, 200, {27, 0, 266, 200}},       // smaller than the frame: shrinks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const Rect p = CMirelleSurface::pictureRect(c.w, c.h);
    EXPECT_EQ(p.x, c.picture.x);
    EXPECT_EQ(p.y, c.picture.y);
    EXPECT_EQ(p.w, c.picture.w);
    EXPECT_EQ(p.h, c.picture.h);
    openAt(c.w, c.h);
    fillCoordinates(displaySurface[0]);
    ASSERT_TRUE(CMirelleSurface::present(displaySurface[0]));
    const SDL_Surface* screen = theConsole.screen();
    int wrong = 0;
    for (int y = 0; y < c.h; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch);
      for (int x = 0; x < c.w; ++x) {
        const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
        // Centre sampling, worked out in floating point: floor((i + 0.5) * src / dst).
        const uint32_t sx = static_cast<uint32_t>((x - p.x + 0.5) * 320.0 / p.w);
        // At 1920x1080 the first picture column gives 0.5 * 320 / 1440 -> 0, and the last (x =
        // 1679) gives 1439.5 * 320 / 1440 = 319.89 -> 319. Outside the picture every pixel must be
        // 0.
        const uint32_t sy = static_cast<uint32_t>((y - p.y + 0.5) * 200.0 / p.h);
        wrong += row[x] != (inside ? (sy << 16 | sx) : 0u);
      }
    }
    EXPECT_EQ(wrong, 0);
    // Every frame column and row reaches the screen when the picture is larger than the frame.
    if (p.w >= 320) {
      std::vector<uint32_t> cols;
      CMirelleSurface::sampleTable(320, p.w, true, cols);
      EXPECT_EQ(cols.front(), 0u);
      EXPECT_EQ(cols.back(), 319u);
      for (size_t i = 1; i < cols.size(); ++i) ASSERT_LE(cols[i] - cols[i - 1], 1u) << i;
    }
    const Rect whole = CMirelleSurface::scaledRect(Rect{0, 0, 320, 200}, 320, 200, p);
    EXPECT_EQ(whole.x, p.x);
    EXPECT_EQ(whole.w, p.w);
    EXPECT_EQ(whole.h, p.h);
    TearDown();
    SetUp();
  }
}

// Without scaling, zero output sizes are accepted but leave the presenter inactive. With scaling,
// a zero width is refused. When inactive, present copies the frame straight to the 320x200 screen,
// so the last pixel is the fill colour.
TEST_F(Show, PresenterInactivePaths) {
  EXPECT_TRUE(CMirelleSurface::create(&theConsole, false, 320, 200, 0, 0));
  EXPECT_FALSE(CMirelleSurface::active());
  EXPECT_FALSE(CMirelleSurface::create(&theConsole, true, 320, 200, 0, 480));
  openAt(320, 200);
  EXPECT_FALSE(CMirelleSurface::active());
  _qelSurface loose;
  ASSERT_TRUE(loose.create(320, 200, FORMAT_XRGB8888));
  ASSERT_TRUE(loose.clear(0xFFFFFF));
  SDL_FillRect(theConsole.screen(), nullptr, 0);
  EXPECT_FALSE(CMirelleSurface::present(loose));  // no console: nothing drawn
  const uint32_t* screen = static_cast<const uint32_t*>(theConsole.screen()->pixels);
  EXPECT_EQ(screen[0], 0u);
  ASSERT_TRUE(displaySurface[0].clear(0x123456));
  EXPECT_TRUE(CMirelleSurface::present(displaySurface[0]));
  EXPECT_EQ(screen[199 * 320 + 319], 0x123456u);
}

// Pure green in 5-6-5 is the six green bits all set, 0x3F << 5 = 0x07E0, at the bottom-right pixel
// of the 640x480 screen.
TEST_F(Show, PresenterIntoASixteenBitScreen) {
  openAt(640, 480, MODE_16);
  ASSERT_TRUE(displaySurface[0].clear(0x00FF00));
  ASSERT_TRUE(CMirelleSurface::present(displaySurface[0]));
  EXPECT_EQ(theConsole.format().bits, 16);
  const uint16_t* screen = static_cast<const uint16_t*>(theConsole.screen()->pixels);
  EXPECT_EQ(screen[479 * theConsole.screen()->pitch / 2 + 639], 0x07E0);
}

// The first four keys quit, the next two ask for a screenshot, and the last two do neither. Each
// is tried once through the quit poll and once through the screenshot poll.
TEST_F(Show, PollsSeeEachKeyOnce) {
  openAt(320, 200);
  struct Case {
    int key;
    bool quits, shot;
  } cases[] = {{13, true, false},  {27, true, false},  {32, true, false}, {113, true, false},
               {83, false, true},  {115, false, true}, {97, false, false}, {81, false, false}};
  for (const Case& c : cases) {
    quitRequested = 0;
    pushKey(c.key);
    EXPECT_EQ(pollQuit(), c.quits) << c.key;
    // Drained by the quit poll; a screenshot key is remembered for the next screenshot poll
    // only, which answers it once.
    EXPECT_EQ(pollScreenshot(), c.shot) << c.key;
    EXPECT_FALSE(pollScreenshot()) << c.key;
    quitRequested = 0;
    pushKey(c.key);
    EXPECT_EQ(pollScreenshot(), c.shot) << c.key;
    EXPECT_EQ(quitRequested != 0, c.quits) << c.key;  // a quit key in a screenshot poll counts
  }
  // Sticky: nothing but clearQuit clears it.
  quitRequested = 0;
  SDL_Event close{};
  close.type = SDL_QUIT;
  // A window close event is treated as a quit, and the flag stays set across repeated polls.
  SDL_PushEvent(&close);
  EXPECT_TRUE(pollQuit());
  EXPECT_TRUE(pollQuit());
  clearQuit();
  EXPECT_FALSE(pollQuit());
}

namespace {
// One key queued when the virtual clock reaches time. sent keeps it from being queued again on
// later pump rounds.
struct KeyAt {
  uint32_t time;
  int key;
  bool sent = false;
};
void pushAt(uint32_t now, void* user) {
  KeyAt* k = static_cast<KeyAt*>(user);
  // The signed difference stays correct across 32-bit wrap: time 0xFFFFFFF0 and now 0x10 differ by
  // +0x20.
  if (!k->sent && static_cast<int32_t>(now - k->time) >= 0) {
    k->sent = true;
    pushKey(k->key);
  }
}
}  // namespace

TEST_F(Show, WaitTicksPacesAndIsCutShort) {
  openAt(320, 200);
  // On the virtual clock 200 ticks advance exactly 200 * 33 ms from the starting 1000.
  EXPECT_EQ(waitTicks(200), 200);
  EXPECT_EQ(timeGetTime(), 1000u + 200 * 33);
  // The key falls due at start + 100, which the 33 ms rounds first reach at 132.
  KeyAt esc{timeGetTime() + 100, 27};
  int hook = clockAddPumpHook(pushAt, &esc);
  uint32_t start = timeGetTime();
  waitTicks(200);
  clockRemovePumpHook(hook);
  EXPECT_EQ(timeGetTime() - start, 4u * 33);  // the fifth round sees Escape
  EXPECT_TRUE(quitRequested);
}

// Each of the low three bytes is target * c >> 8 plus start * (255 - c) >> 8. For example, red 255
// * 100 >> 8 = 99 = 0x63 and green 255 * 155 >> 8 = 154 = 0x9A. Arguments are destination, target
// and start with 4-byte pitches, then a 1x1 size and c.
TEST_F(Show, MixValues) {
  struct Case {
    uint32_t target, start;
    int c;
    uint32_t want;
  } cases[] = {
      {0xFFFFFF, 0x000000, 255, 0xFEFEFE},
      {0x000000, 0x000000, 128, 0x000000},
      {0xFFFFFF, 0xFFFFFF, 8, 0xFDFDFD},  // (255*8>>8) + (255*247>>8) = 7 + 246
      {0x01804020, 0x02102030, 128, 0x03472F27},  // top bytes add
      {0x00FF0000, 0x0000FF00, 100, 0x00639A00},
  };
  for (const Case& c : cases) {
    uint32_t out = 0;
    mixPixels(&out, 4, &c.target, 4, &c.start, 4, 1, 1, c.c);
    EXPECT_EQ(out, c.want) << std::hex << c.target << " " << c.start << " " << std::dec << c.c;
  }
}

TEST_F(Show, CrossFadeFramesAndPacing) {
  openAt(320, 200);
  fillSurface(displaySurface[0], 0xFFFFFF);  // target
  fillSurface(displaySurface[2], 0x000000);  // start
  struct Case {
    int step, frameTime, waits;
  } cases[] = {{8, 22, 31}, {16, 33, 15}, {255, 22, 0}, {300, 22, 0}};
  for (const Case& c : cases) {
    uint32_t before = timeGetTime();
    crossFade(displaySurface[1], displaySurface[0], displaySurface[2], c.frameTime, c.step);
    EXPECT_EQ(timeGetTime() - before, static_cast<uint32_t>(c.waits * c.frameTime)) << c.step;
    EXPECT_EQ(pixel32(displaySurface[1], 319, 199), 0xFEFEFEu) << c.step;
    EXPECT_EQ(displaySurface[0].lockCount(), 0);
    EXPECT_EQ(displaySurface[2].lockCount(), 0);
  }
  uint32_t before = timeGetTime();
  // Here the target is black and the start white, and 84 frames of 33 ms pass.
  fadeStep(displaySurface[1], displaySurface[2], displaySurface[0], 3);
  EXPECT_EQ(timeGetTime() - before, 84u * 33);
  EXPECT_EQ(pixel32(displaySurface[1], 0, 0), 0u);  // c = 255 of a black target
}

TEST_F(Show, QuitKeysStopTheBlend) {
  openAt(320, 200);
  fillSurface(displaySurface[0], 0xFFFFFF);
  fillSurface(displaySurface[2], 0x000000);
  fillSurface(displaySurface[1], 0x123456);
  // Before the first frame: nothing drawn, sources unlocked.
  pushKey(27);
  crossFade(displaySurface[1], displaySurface[0], displaySurface[2], 22, 8);
  EXPECT_EQ(pixel32(displaySurface[1], 0, 0), 0x123456u);
  EXPECT_EQ(displaySurface[0].lockCount(), 0);
  // During the blend: the current frame is still presented.
  quitRequested = 0;
  // Due at +30: the first frame (c = 8) waits until +22 without it, and it is seen after the
  // second frame's wait at +44.
  KeyAt q{timeGetTime() + 30, 'q'};
  int hook = clockAddPumpHook(pushAt, &q);
  uint32_t before = timeGetTime();
  crossFade(displaySurface[1], displaySurface[0], displaySurface[2], 22, 8);
  clockRemovePumpHook(hook);
  EXPECT_EQ(timeGetTime() - before, 44u);  // two frames (c = 8, 16)
  EXPECT_EQ(pixel32(displaySurface[1], 0, 0), 0x0F0F0Fu);  // c = 16: 255 * 16 >> 8
  EXPECT_TRUE(quitRequested);
}

TEST_F(Show, SetupVideoMakesTheDisplayState) {
  // Every display surface is 320 wide on the console and cleared to black. Page 1 is drawn to and
  // page 2 is shown.
  setupVideo(640, 480, false, false);
  EXPECT_TRUE(theConsole.isOpen());
  EXPECT_EQ(theConsole.width(), 640);
  for (_qelSurface& s : displaySurface) {
    EXPECT_EQ(s.width(), 320);
    EXPECT_EQ(s.console(), &theConsole);
    EXPECT_EQ(pixel32(s, 5, 5), 0u);
  }
  EXPECT_EQ(screenPitch, 1280);
  EXPECT_TRUE(CMirelleSurface::active());
  EXPECT_EQ(drawPage, &displaySurface[1]);
  EXPECT_EQ(shownPage, &displaySurface[2]);
  char caption[64];
  ASSERT_TRUE(theConsole.getCaption(caption, sizeof caption));
  EXPECT_STREQ(caption, "Quillimar 2.0 by Vantor");
  // Releasing twice must be harmless and must leave both the console and the presenter closed.
  releaseDisplay();
  releaseDisplay();
  EXPECT_FALSE(theConsole.isOpen());
  EXPECT_FALSE(CMirelleSurface::active());
}
