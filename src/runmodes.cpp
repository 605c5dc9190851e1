#include "src/runmodes.h"

#include <SDL/SDL.h>
#include <spawn.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/sdlptc_imageloader.h"
#include "display/sdlptc_surface.h"
#include "platform/clock.h"
#include "platform/modplayer.h"
#include "src/displaystate.h"
#include "src/options.h"
#include "src/timeline.h"

extern char** environ;

namespace {

std::string g_programDir;
bool g_bench = false;

// ---- injected keys -------------------------------------------------------------------------

std::vector<KeyPress> g_keys;  // sorted by time
size_t g_nextKey = 0;
// The frame on screen (320x200), kept when a capture or a "frame" key needs it.
std::vector<uint32_t> g_screen;

void writeScreen(uint32_t timeMs) {
  _qelSurface frame;
  char name[32];
  snprintf(name, sizeof name, "frame-%u.tga", timeMs);
  if (!frame.createFrom(g_screen.data(), 320, 200, 320 * 4, _qelFormat(FORMAT_XRGB8888)) ||
      !writeTGA(&theConsole, frame, name))
    fprintf(stderr, "quillimar: cannot write %s\n", name);
}

void pushKeys(uint32_t now, void*) {
  while (g_nextKey < g_keys.size() && deadlineReached(now, g_keys[g_nextKey].timeMs)) {
    if (g_keys[g_nextKey].key == KEY_FRAME) {
      writeScreen(g_keys[g_nextKey++].timeMs);
      continue;
    }
    SDL_Event ev{};
    if (g_keys[g_nextKey].key < 0) {
      ev.type = SDL_QUIT;
    } else {
      ev.type = SDL_KEYDOWN;
      ev.key.type = SDL_KEYDOWN;
      ev.key.state = SDL_PRESSED;
      ev.key.keysym.sym = static_cast<SDLKey>(g_keys[g_nextKey].key);
    }
    if (SDL_PushEvent(&ev) != 0) return;  // the queue is not up yet: try again later
    ++g_nextKey;
  }
}

// ---- capture -------------------------------------------------------------------------------

struct Capture {
  bool on = false;
  std::string out;
  int fps = 60, width = 1600, height = 1200;
  bool ffmpeg = false;
  std::string videoTemp, wavPath, folder;
  pid_t encoder = -1;
  FILE* pipe = nullptr;
  ModWavWriter wav;
  std::vector<uint32_t> scaled;
  uint64_t nextTick = 0;          // index of the next sampled frame
  uint32_t startMs = 0;
  bool failed = false;
} g_cap;

bool findInPath(const char* name) {
  const char* path = getenv("PATH");
  if (!path) return false;
  std::string all(path);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

pid_t spawn(const std::vector<std::string>& args, int stdinFd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool waitFor(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void scaleCurrent() {
  const int w = g_cap.width, h = g_cap.height;
  std::vector<int> column(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) column[x] = x * 320 / w;
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = g_screen.data() + (y * 200 / h) * 320;
    uint32_t* dst = g_cap.scaled.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) dst[x] = src[column[x]];
  }
}

void emitFrame() {
  if (g_cap.failed) return;
  scaleCurrent();
  if (g_cap.ffmpeg) {
    size_t bytes = g_cap.scaled.size() * 4;
    if (fwrite(g_cap.scaled.data(), 1, bytes, g_cap.pipe) != bytes) {
      fprintf(stderr, "quillimar: the video encoder stopped taking frames\n");
      g_cap.failed = true;
    }
    return;
  }
  _qelSurface frame;
  if (!frame.createFrom(g_cap.scaled.data(), g_cap.width, g_cap.height, g_cap.width * 4, _qelFormat(FORMAT_XRGB8888)))
    return;
  char name[64];
  snprintf(name, sizeof name, "/frame%06llu.png", static_cast<unsigned long long>(g_cap.nextTick));
  if (!savePNG(frame, (g_cap.folder + name).c_str())) {
    fprintf(stderr, "quillimar: cannot write %s\n", (g_cap.folder + name).c_str());
    g_cap.failed = true;
  }
}

// Emits the frame now on screen for every sample time before `now`.
void catchUp(uint32_t now) {
  const uint64_t elapsed = static_cast<uint32_t>(now - g_cap.startMs);
  while (g_cap.nextTick * 1000 / static_cast<uint64_t>(g_cap.fps) < elapsed) {
    emitFrame();
    ++g_cap.nextTick;
  }
}

void startCapture(const Options& o) {
  g_cap.on = true;
  g_cap.out = o.capturePath;
  g_cap.fps = o.captureFps;
  g_cap.width = o.captureWidth;
  g_cap.height = o.captureHeight;
  g_cap.scaled.assign(static_cast<size_t>(g_cap.width) * g_cap.height, 0);
  g_cap.startMs = timeGetTime();
  g_cap.ffmpeg = findInPath("ffmpeg");
  if (g_cap.ffmpeg) {
    g_cap.videoTemp = g_cap.out + ".video.mkv";
    g_cap.wavPath = g_cap.out + ".wav";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {  // the encoder must not inherit the write end
      g_cap.ffmpeg = false;
    } else {
      char size[32], rate[16];
      snprintf(size, sizeof size, "%dx%d", g_cap.width, g_cap.height);
      snprintf(rate, sizeof rate, "%d", g_cap.fps);
      g_cap.encoder = spawn({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", size,
                             "-r", rate, "-i", "-", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "16",
                             "-pix_fmt", "yuv420p", g_cap.videoTemp},
                            fds[0]);
      close(fds[0]);
      g_cap.pipe = fdopen(fds[1], "wb");
      if (g_cap.encoder < 0 || !g_cap.pipe) {
        if (g_cap.pipe) fclose(g_cap.pipe);
        g_cap.pipe = nullptr;
        g_cap.ffmpeg = false;
      }
    }
  }
  if (!g_cap.ffmpeg) {
    g_cap.folder = g_cap.out;
    mkdir(g_cap.folder.c_str(), 0777);
    g_cap.wavPath = g_cap.folder + "/audio.wav";
  }
  if (!g_cap.wav.open(g_cap.wavPath.c_str(), 44100)) {
    fprintf(stderr, "quillimar: cannot write %s\n", g_cap.wavPath.c_str());
    exit(1);
  }
  modSetSink(ModWavWriter::sink, &g_cap.wav);
}

void finishCapture() {
  catchUp(timeGetTime());
  modSetSink(nullptr, nullptr);
  g_cap.wav.close();
  if (!g_cap.ffmpeg) {
    printf("\ncapture: %llu frames and the music in %s/\n", static_cast<unsigned long long>(g_cap.nextTick),
           g_cap.folder.c_str());
    return;
  }
  fclose(g_cap.pipe);
  bool ok = waitFor(g_cap.encoder) && !g_cap.failed;
  // The parts become chapters.
  std::string meta = g_cap.out + ".chapters.txt";
  if (FILE* f = fopen(meta.c_str(), "w")) {
    fprintf(f, ";FFMETADATA1\n");
    for (const TimelinePart& p : timelineParts()) {
      fprintf(f, "[CHAPTER]\nTIMEBASE=1/1000\nSTART=%u\nEND=%u\ntitle=%s\n", p.firstFrame - g_cap.startMs,
              p.lastFrame - g_cap.startMs, p.name.c_str());
    }
    fclose(f);
  }
  if (ok) {
    ok = waitFor(spawn({"ffmpeg", "-loglevel", "error", "-y", "-i", g_cap.videoTemp, "-i", g_cap.wavPath, "-i", meta,
                        "-map", "0:v", "-map", "1:a", "-map_chapters", "2", "-c:v", "copy", "-c:a", "aac", "-b:a",
                        "192k", "-shortest", g_cap.out},
                       -1));
  }
  if (ok) {
    remove(g_cap.videoTemp.c_str());
    remove(g_cap.wavPath.c_str());
    remove(meta.c_str());
    printf("\ncapture: %s (%llu frames)\n", g_cap.out.c_str(), static_cast<unsigned long long>(g_cap.nextTick));
  } else {
    fprintf(stderr, "quillimar: ffmpeg failed; the pieces are in %s and %s\n", g_cap.videoTemp.c_str(),
            g_cap.wavPath.c_str());
  }
}

}  // namespace

void prepareRunModes(const Options& o, const char* argv0) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0 ? argv0 : "");
  size_t slash = exe.rfind('/');
  g_programDir = slash == std::string::npos ? "." : exe.substr(0, slash);
  if (o.headless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  if (o.virtualTime) clockSetMode(ClockMode::Virtual);
}

std::string dataFilePath(const Options& o) {
  if (!o.dataPath.empty()) return o.dataPath;
  const char* name = "quillimar20.dat";
  struct stat st;
  if (stat(name, &st) == 0) return name;
  std::string beside = g_programDir + "/" + name;
  if (stat(beside.c_str(), &st) == 0) return beside;
  return name;
}

void startRunModes(const Options& o) {
  g_bench = o.bench;
  if (!o.timelinePath.empty() || o.bench || !o.capturePath.empty()) timelineStart(o.timelinePath, o.bench);
  const bool frameKeys =
      std::any_of(o.keys.begin(), o.keys.end(), [](const KeyPress& k) { return k.key == KEY_FRAME; });
  if (frameKeys || !o.capturePath.empty()) g_screen.assign(320 * 200, 0);
  if (!o.keys.empty()) {
    g_keys = o.keys;
    clockAddPumpHook(pushKeys, nullptr);
  }
  if (!o.capturePath.empty()) startCapture(o);
}

void finishRunModes() {
  if (g_cap.on) finishCapture();
  if (g_bench) benchReport(stdout);
}

void notePresented(const _qelSurface& frame) {
  if (g_screen.empty() || frame.width() != 320 || frame.height() != 200 || frame.bits() != 32) return;
  if (g_cap.on) catchUp(timeGetTime());
  _qelSurface& f = const_cast<_qelSurface&>(frame);
  const uint8_t* px = static_cast<const uint8_t*>(f.lock());
  if (!px) return;
  for (int y = 0; y < 200; ++y) memcpy(g_screen.data() + y * 320, px + y * f.pitch(), 320 * 4);
  f.unlock();
}
