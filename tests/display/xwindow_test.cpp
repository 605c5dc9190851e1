// A real window: the test starts its own Xvfb, opens the console at 640x480 through SDL's X11
// driver, presents a known frame and reads the window back from the X server.
#include <gtest/gtest.h>

#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "display/sdlptc.h"
#include "src/toolkit/cmirellesurface.h"

extern char** environ;

// Xlib keeps a few strings of its connection setup for the life of the process; the sanitizer
// build should not count them against the display layer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libX11.so\n"; }

namespace {

const char* findXvfb() {
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return nullptr;
}

// A private Xvfb that picks a free display itself and reports its number on a pipe once it
// listens. Waits are bounded generously: a busy machine may take seconds to start a server.
class XServer {
 public:
  bool start() {
    const char* xvfb = findXvfb();
    if (!xvfb) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> args = {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&m_pid, xvfb, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      m_pid = -1;
      close(fds[0]);
      return false;
    }
    // The number arrives as a line; end of file first means the server gave up.
    std::string number;
    char c;
    pollfd pfd{fds[0], POLLIN, 0};
    while (poll(&pfd, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      stop();
      return false;
    }
    m_display = ":" + number;
    for (int i = 0; i < 300; ++i) {
      if (Display* d = XOpenDisplay(m_display.c_str())) {
        XCloseDisplay(d);
        return true;
      }
      usleep(100000);
    }
    stop();
    return false;
  }
  void stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }
  ~XServer() { stop(); }
  const std::string& display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The window's pixels as 0x00RRGGBB, or empty when it can't be read.
std::vector<uint32_t> readWindow(const std::string& displayName, Window window, int w, int h) {
  std::vector<uint32_t> out;
  Display* d = XOpenDisplay(displayName.c_str());
  if (!d) return out;
  XSetErrorHandler(ignoreXErrors);
  XImage* image = XGetImage(d, window, 0, 0, w, h, AllPlanes, ZPixmap);
  if (image) {
    out.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out[y * w + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return out;
}

// A frame whose colours survive 5-6-5: x picks red, y green, their sum blue.
uint32_t frameColour(int x, int y) {
  return static_cast<uint32_t>((x * 8) & 0xF8) << 16 | static_cast<uint32_t>((y * 4) & 0xFC) << 8 |
         static_cast<uint32_t>(((x + y) * 8) & 0xF8);
}

}  // namespace

TEST(RealWindow, PresentedFrameReachesTheXServer) {
  XServer server;
  if (!server.start()) GTEST_SKIP() << "Xvfb not available";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);

  for (int mode : {MODE_32, MODE_16}) {
    _qelPTC console;
    ASSERT_TRUE(console.open(640, 480, mode, WINDOW_NORMAL)) << SDL_GetError();
    ASSERT_EQ(console.format().bits, mode == MODE_32 ? 32 : 16);
    _qelSurface frame;
    ASSERT_TRUE(frame.createOn(&console, 320, 200, FORMAT_XRGB8888));
    uint32_t* p = static_cast<uint32_t*>(frame.lock());
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) p[y * frame.pitch() / 4 + x] = frameColour(x, y);
    frame.unlock();
    ASSERT_TRUE(CMirelleSurface::create(&console, true, 320, 200, 640, 480));

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWMInfo(&info), 1);
    std::vector<uint32_t> shown;
    int wrong = -1;
    // The server may take a moment to show the first update: up to 30 s on a busy machine.
    for (int attempt = 0; attempt < 300 && wrong != 0; ++attempt) {
      ASSERT_TRUE(CMirelleSurface::present(frame));
      usleep(attempt == 0 ? 20000 : 100000);
      shown = readWindow(server.display(), info.info.x11.window, 640, 480);
      if (shown.empty()) continue;
      wrong = 0;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
          wrong += shown[y * 640 + x] != frameColour((x * 512) >> 10, (y * 426) >> 10);
    }
    EXPECT_EQ(wrong, 0) << "mode " << mode;
    if (!shown.empty()) {
      EXPECT_EQ(shown[479 * 640 + 639], frameColour(319, 199));
      EXPECT_EQ(shown[2 * 640], frameColour(0, 0));
    }
    CMirelleSurface::destroy();
    frame.reset();
    console.close();
  }
}
