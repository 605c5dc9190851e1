#include "src/capture.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/sdlptc_imageloader.h"
#include "display/sdlptc_surface.h"
#include "platform/clock.h"
#include "platform/modplayer.h"
#include "src/options.h"
#include "src/showparts.h"
#include "src/timeline.h"

extern char** environ;

namespace {

// With ffmpeg the show's own 320x200 frames are piped to an encoder run at the sampling rate;
// it drops the samples that repeat the frame before (the parts draw 20 to 35 frames a second, so
// more than half of them do), scales the rest by nearest neighbour and converts their colour
// itself. The parts do not all need the same quality for the same fidelity, so the video is
// made in segments, one encoder run each: a new one starts where a part that wants another
// quality presents its first frame (the one before finishes on its own meanwhile). The music
// goes to a WAV file, and a last run joins the segments (copying the video) and muxes them with
// the music and the parts as chapters. All of these pieces live in a private temporary folder,
// and only the finished video is put at the output path. Without ffmpeg the output path is a
// folder of PNG frames and audio.wav. Any failure ends the run with status 1 and one line.

// The encoder's quality where a part runs: x264's constant rate factor (lower is finer), and
// whether the final coding choices weigh the true cost of each coefficient (trellis, which buys
// about 0.2 dB for a few percent more time). The frames between parts keep the quality of the
// part before them. Each part's frames stay, on average, at least 38 dB (PSNR in RGB, with a
// margin of about half a decibel or more) from the show's own frames scaled by nearest
// neighbour, measured part by part: the textured 3D parts need much finer steps than the
// rest, and the planet, which costs the most bits after the scene, is held to what it needs
// so the whole show keeps within its size.
struct Quality {
  int crf = 0;  // 0: the exact copy, which is one segment
  bool trellis = false;
  bool operator==(const Quality&) const = default;
};
struct PartQuality {
  const char* part;
  Quality quality;
};
constexpr Quality kDefaultQuality{22, false};
constexpr PartQuality kPartQuality[] = {
    {"lights", {24, false}},     {"waves", {24, false}},  {"planet", {24, false}},
    {"translucent", {22, false}}, {"mirror", {22, false}}, {"scene", {19, true}},
    {"tunnel", {20, true}},       {"credits", {24, false}},
};

Quality qualityFor(const std::string& part) {
  for (const PartQuality& q : kPartQuality)
    if (part == q.part) return q.quality;
  return kDefaultQuality;
}

// One encoder run: the frames from sample `firstTick` until the next segment's.
struct Segment {
  std::string name;  // of its file in the private folder
  uint64_t firstTick = 0;
  Quality quality;
};

struct Capture {
  bool on = false;
  std::string out;
  int fps = 60, width = 1600, height = 1200;
  bool lossless = false;
  bool ffmpeg = false;
  bool scaleHere = true;  // the frames are scaled on our side (the encoder gets them at size)
  std::string temp;  // the private folder of the pieces (ffmpeg only)
  std::string wavPath, folder;
  std::vector<Segment> segments;  // the last one is open while `pipe` is
  std::vector<pid_t> encoders;    // the segments' encoder runs not yet waited for
  FILE* pipe = nullptr;           // to the open segment's encoder
  Quality quality;                // what the next frame's segment is encoded at
  ModWavWriter wav;
  std::vector<uint32_t> scaled;
  uint64_t nextTick = 0;          // index of the next sampled frame
  uint32_t startMs = 0;
  const uint32_t* screen = nullptr;  // the frame on screen (320x200), kept by the run modes
} g_cap;

// ---- progress ------------------------------------------------------------------------------
//
// On a terminal one line rewritten in place a few times a second; otherwise a plain line every
// few seconds. The total is the show's length from the part the run starts at.

struct Progress {
  bool on = false, terminal = false, shown = false;
  uint32_t totalMs = 0;
  std::chrono::steady_clock::time_point start, last;
} g_progress;

// Roughly where each part's group begins in a full run, in ms from the start of the capture,
// and where the show ends (from the timeline of a full capture). A run started at a part skips
// a little of the start-up, so its estimate is a little long; the progress line never counts
// past what it has done.
constexpr uint32_t kFullRunMs[] = {0, 64700, 169700, 181800, 277100, 330900, 386200, 441900, 456000};
constexpr uint32_t kFullRunEndMs = 569800;

uint32_t showLengthFrom(ShowPart part) {
  const int i = static_cast<int>(part);
  return i == 0 ? kFullRunEndMs : kFullRunEndMs - kFullRunMs[i];
}

std::string clockText(double seconds) {
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

void showProgress(uint32_t doneMs) {
  if (!g_progress.on) return;
  const auto now = std::chrono::steady_clock::now();
  const double sinceLast = std::chrono::duration<double>(now - g_progress.last).count();
  if (g_progress.shown && sinceLast < (g_progress.terminal ? 0.25 : 5.0)) return;
  g_progress.last = now;
  const double wall = std::chrono::duration<double>(now - g_progress.start).count();
  const double done = doneMs / 1000.0;
  const double total = std::max(done, g_progress.totalMs / 1000.0);
  const double speed = wall > 0 ? done / wall : 0;
  const double left = speed > 0 ? (total - done) / speed : 0;
  const int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
  char line[160];
  snprintf(line, sizeof line, "capture: %s / %s of show (%d%%), %.1fx real time, %s left", clockText(done).c_str(),
           clockText(total).c_str(), percent, speed, speed > 0 ? clockText(left).c_str() : "?");
  if (g_progress.terminal) printf("\r%-78s", line);
  else printf("%s\n", line);
  fflush(stdout);
  g_progress.shown = true;
}

// Ends the line being rewritten, so that what follows starts on a line of its own.
void endProgress() {
  if (g_progress.on && g_progress.terminal && g_progress.shown) printf("\n");
  g_progress.on = false;
}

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
  if (pid < 0) return false;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Removes the private folder and what is in it (plain files only: nothing else is put there).
void removeTemp() {
  if (g_cap.temp.empty()) return;
  if (DIR* d = opendir(g_cap.temp.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
        unlink((g_cap.temp + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(g_cap.temp.c_str());
  g_cap.temp.clear();
}

// Runs at every exit: the encoders still running are stopped and the pieces go.
void captureCleanup() {
  if (g_cap.pipe) fclose(g_cap.pipe);
  g_cap.pipe = nullptr;
  for (pid_t pid : g_cap.encoders) kill(pid, SIGTERM);
  for (pid_t pid : g_cap.encoders) waitFor(pid);
  g_cap.encoders.clear();
  removeTemp();
}

[[noreturn]] void captureFail(const std::string& why) {
  fprintf(stderr, "quillimar: capture '%s' failed: %s\n", g_cap.out.c_str(), why.c_str());
  exit(1);  // the exit handlers clean up (captureCleanup) and shut the show down
}

std::string errnoText() { return strerror(errno); }

// Writes one of the small text pieces into the private folder; a failure ends the capture.
void writePiece(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) captureFail("cannot write " + path + ": " + errnoText());
  const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0 || !written) captureFail("cannot write " + path);
}

// A segment's encoder command line. A sample that repeats the one before is dropped at once (an
// exact comparison), so the video has a frame for every frame the show presented, each held as
// long as the show held it.
std::vector<std::string> encoderArguments(const Segment& segment) {
  const bool sent320 = !g_cap.scaleHere;
  char input[32], size[32], rate[16];
  snprintf(input, sizeof input, "%dx%d", sent320 ? 320 : g_cap.width, sent320 ? 200 : g_cap.height);
  snprintf(size, sizeof size, "%d:%d", g_cap.width, g_cap.height);
  snprintf(rate, sizeof rate, "%d", g_cap.fps);
  std::string filter = "format=gbrp,mpdecimate=hi=0:lo=0:frac=0";
  std::vector<std::string> codec;
  if (g_cap.lossless) {
    // 320x200 pixels are shown 5:6, for the show's 4:3 picture.
    if (g_cap.width == 320 && g_cap.height == 200) filter += ",setsar=5/6";
    codec = {"-c:v", "ffv1", "-level", "3", "-slices", "4", "-threads", "2"};
  } else {
    // Scaled by nearest neighbour in RGB, then each 2x2 block's colour averaged for the halved
    // colour planes (a plain conversion takes the colour of one of the pixels, which bleeds at
    // the edges of the big square pixels). The fastest search, tuned for fidelity (no
    // psycho-visual shaping), with the look-ahead that spends fewer bits on what the frames
    // after it do not reuse (the still stretches shrink most), and the colour planes quantised
    // finer than brightness: colour errors are amplified on the way back to RGB. The colour
    // matrix is written into the stream, so players that guess one by the picture's size use
    // the one the frames were made with.
    filter += std::string(",scale=") + size + ":flags=neighbor,format=gbrp,scale=flags=area,format=yuv420p";
    // Segments of other qualities join into one stream only with the same headers, which x264
    // otherwise fits to the quality ("stitchable").
    codec = {"-c:v", "libx264", "-preset", "superfast", "-crf", std::to_string(segment.quality.crf), "-tune",
             "psnr", "-x264-params",
             std::string("rc-lookahead=10:mbtree=1:chroma-qp-offset=-4:stitchable=1:trellis=") +
                 (segment.quality.trellis ? "1" : "0"),
             "-colorspace", "smpte170m", "-color_range", "tv"};
  }
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo",
                                   "-pix_fmt", "bgr0", "-s", input, "-r", rate, "-i", "-", "-vf", filter,
                                   "-fps_mode", "vfr"};
  args.insert(args.end(), codec.begin(), codec.end());
  args.push_back(g_cap.temp + "/" + segment.name);
  return args;
}

// Ends the open segment: its encoder gets the end of its frames and finishes on its own.
bool closeSegment() {
  if (!g_cap.pipe) return true;
  const bool ok = fclose(g_cap.pipe) == 0;
  g_cap.pipe = nullptr;
  return ok;
}

// Starts a segment at the next sample, encoded at the quality now wanted.
void openSegment() {
  if (g_cap.pipe && g_cap.segments.back().firstTick == g_cap.nextTick) {
    // The open segment has no frame (the part that wants another quality began at once): it goes.
    const bool closed = closeSegment();
    const bool ended = waitFor(g_cap.encoders.back());
    g_cap.encoders.pop_back();
    if (!closed || !ended) captureFail("ffmpeg could not encode the frames");
    unlink((g_cap.temp + "/" + g_cap.segments.back().name).c_str());
    g_cap.segments.pop_back();
  }
  if (!closeSegment()) captureFail("the video encoder stopped taking frames");
  Segment segment;
  segment.name = "video" + std::to_string(g_cap.segments.size()) + ".mkv";
  segment.firstTick = g_cap.nextTick;
  segment.quality = g_cap.quality;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) captureFail("cannot make a pipe: " + errnoText());
  const pid_t pid = spawn(encoderArguments(segment), fds[0]);
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    captureFail("cannot start ffmpeg");
  }
  g_cap.encoders.push_back(pid);
  g_cap.pipe = fdopen(fds[1], "wb");
  if (!g_cap.pipe) {
    close(fds[1]);
    captureFail("cannot open the pipe to ffmpeg");
  }
  g_cap.segments.push_back(segment);
}

void scaleCurrent() {
  const int w = g_cap.width, h = g_cap.height;
  std::vector<int> column(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) column[x] = x * 320 / w;
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = g_cap.screen + (y * 200 / h) * 320;
    uint32_t* dst = g_cap.scaled.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) dst[x] = src[column[x]];
  }
}

void emitFrame() {
  if (g_cap.ffmpeg) {
    if (!g_cap.pipe || g_cap.segments.back().quality != g_cap.quality) openSegment();
    const uint32_t* frame = g_cap.screen;
    size_t bytes = 320 * 200 * 4;
    if (g_cap.scaleHere) {
      scaleCurrent();
      frame = g_cap.scaled.data();
      bytes = g_cap.scaled.size() * 4;
    }
    if (fwrite(frame, 1, bytes, g_cap.pipe) != bytes) captureFail("the video encoder stopped taking frames");
    return;
  }
  scaleCurrent();
  _qelSurface frame;
  if (!frame.createFrom(g_cap.scaled.data(), g_cap.width, g_cap.height, g_cap.width * 4,
                        _qelFormat(FORMAT_XRGB8888)))
    captureFail("cannot make a frame surface");
  char name[64];
  snprintf(name, sizeof name, "/frame%06llu.png", static_cast<unsigned long long>(g_cap.nextTick));
  if (!savePNG(frame, (g_cap.folder + name).c_str()))
    captureFail("cannot write " + g_cap.folder + name);
}

// Emits the frame now on screen for every sample time before `now`.
void catchUp(uint32_t now) {
  const uint64_t elapsed = static_cast<uint32_t>(now - g_cap.startMs);
  while (g_cap.nextTick * 1000 / static_cast<uint64_t>(g_cap.fps) < elapsed) {
    emitFrame();
    ++g_cap.nextTick;
  }
  showProgress(static_cast<uint32_t>(elapsed));
}

// The container follows the output's extension, as ffmpeg would choose it; Matroska (which keeps
// chapters) when the name has none.
std::string containerExtension(const std::string& out) {
  const size_t slash = out.rfind('/');
  const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0 || base.size() - dot - 1 > 8) return ".mkv";
  for (size_t i = dot + 1; i < base.size(); ++i)
    if (!isalnum(static_cast<unsigned char>(base[i]))) return ".mkv";
  return dot + 1 < base.size() ? base.substr(dot) : ".mkv";
}

// Fails now, before the show runs, when the output path cannot be written at all.
void checkOutputWritable(const std::string& out) {
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    close(fd);
    unlink(out.c_str());
    return;
  }
  if (errno == EEXIST) fd = open(out.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) captureFail("cannot write '" + out + "': " + errnoText());
  close(fd);
}

// Copies the file `from` to the path `to` (written through, as any program writes a path).
bool copyTo(const std::string& from, const std::string& to, std::string& why) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return why = "cannot read " + from + ": " + errnoText(), false;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    why = "cannot write '" + to + "': " + errnoText();
    close(in);
    return false;
  }
  std::vector<char> chunk(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) why = "cannot read " + from + ": " + errnoText(), ok = false;
      break;
    }
    for (ssize_t done = 0; done < n && ok;) {
      const ssize_t w = write(out, chunk.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) why = "cannot write '" + to + "': " + (w < 0 ? errnoText() : "no room"), ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  struct stat st {};
  const bool plain = fstat(out, &st) == 0 && S_ISREG(st.st_mode);
  if (close(out) != 0 && ok) why = "cannot write '" + to + "': " + errnoText(), ok = false;
  close(in);
  if (!ok && plain) unlink(to.c_str());  // a cut-off video is no video
  return ok;
}

// Puts the finished video at the output path: renamed when the path is a plain file (or free)
// on the same file system, else copied.
bool publish(const std::string& made, const std::string& out, std::string& why) {
  struct stat st {};
  const bool free = lstat(out.c_str(), &st) != 0 && errno == ENOENT;
  if ((free || S_ISREG(st.st_mode)) && rename(made.c_str(), out.c_str()) == 0) return true;
  return copyTo(made, out, why);
}

}  // namespace

bool captureActive() { return g_cap.on; }

void captureUpTo(uint32_t now) {
  catchUp(now);
  // The frame about to be presented is the first of the segment of the part that presents it.
  const std::string& part = timelineRunningPart();
  if (!g_cap.lossless && !part.empty()) g_cap.quality = qualityFor(part);
}

void startCapture(const Options& o, const uint32_t* screen) {
  g_cap.screen = screen;
  g_cap.on = true;
  g_cap.out = o.capturePath;
  g_cap.fps = o.captureFps;
  g_cap.lossless = o.captureLossless;
  g_cap.quality = g_cap.lossless ? Quality{} : kDefaultQuality;
  g_cap.width = o.captureWidth;
  g_cap.height = o.captureHeight;
  if (g_cap.lossless && !o.captureSizeGiven) g_cap.width = 320, g_cap.height = 200;
  g_cap.scaled.assign(static_cast<size_t>(g_cap.width) * g_cap.height, 0);
  g_cap.startMs = timeGetTime();
  g_cap.ffmpeg = findInPath("ffmpeg");
  // A lossy encoder scales the frames itself; an exact copy at another size is scaled here, so
  // that it holds the same pixels as the frames of the folder fallback.
  g_cap.scaleHere = !g_cap.ffmpeg || (g_cap.lossless && (g_cap.width != 320 || g_cap.height != 200));
  g_progress.on = !o.quiet;
  g_progress.terminal = isatty(STDOUT_FILENO) != 0;
  g_progress.totalMs = showLengthFrom(o.startPart);
  g_progress.start = g_progress.last = std::chrono::steady_clock::now();
  atexit(captureCleanup);
  if (g_cap.ffmpeg) {
    checkOutputWritable(g_cap.out);
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillimar-capture-XXXXXX";
    if (!mkdtemp(pattern.data())) captureFail("cannot make a temporary folder: " + errnoText());
    g_cap.temp = pattern;
    g_cap.wavPath = g_cap.temp + "/audio.wav";
    signal(SIGPIPE, SIG_IGN);  // an encoder that dies shows up as a failed write
    openSegment();  // started now, so that an encoder that cannot run fails before the show
  } else {
    g_cap.folder = g_cap.out;
    struct stat st {};
    if (mkdir(g_cap.folder.c_str(), 0777) != 0 &&
        !(errno == EEXIST && stat(g_cap.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      captureFail("cannot make the folder '" + g_cap.folder + "'" +
                  (errno == EEXIST ? std::string(": not a folder") : ": " + errnoText()));
    g_cap.wavPath = g_cap.folder + "/audio.wav";
  }
  if (!g_cap.wav.open(g_cap.wavPath.c_str(), kShowSampleRate)) captureFail("cannot write " + g_cap.wavPath);
  modSetSink(ModWavWriter::sink, &g_cap.wav);
}

void finishCapture() {
  catchUp(timeGetTime());
  endProgress();
  modSetSink(nullptr, nullptr);
  if (!g_cap.wav.close()) captureFail("cannot write the music to " + g_cap.wavPath);
  if (!g_cap.ffmpeg) {
    printf("\ncapture: %llu frames and the music in %s/\n", static_cast<unsigned long long>(g_cap.nextTick),
           g_cap.folder.c_str());
    return;
  }
  // A run that ended before its first sample still makes a (one-frame) video.
  if (g_cap.nextTick == g_cap.segments.back().firstTick) {
    emitFrame();
    ++g_cap.nextTick;
  }
  bool encoded = closeSegment();
  for (pid_t pid : g_cap.encoders) encoded = waitFor(pid) && encoded;
  g_cap.encoders.clear();
  if (!encoded) captureFail("ffmpeg could not encode the frames");
  // The segments in order, each as long as its samples: the next one starts where it ends.
  std::string segments = "ffconcat version 1.0\n";
  for (size_t i = 0; i < g_cap.segments.size(); ++i) {
    const uint64_t end = i + 1 < g_cap.segments.size() ? g_cap.segments[i + 1].firstTick : g_cap.nextTick;
    const uint64_t us = (end - g_cap.segments[i].firstTick) * 1000000 / static_cast<uint64_t>(g_cap.fps);
    char duration[64];
    snprintf(duration, sizeof duration, "duration %llu.%06llu\n", static_cast<unsigned long long>(us / 1000000),
             static_cast<unsigned long long>(us % 1000000));
    segments += "file '" + g_cap.segments[i].name + "'\n" + duration;
  }
  const std::string list = g_cap.temp + "/segments.txt";
  writePiece(list, segments);
  // The parts become chapters.
  std::string chapters = ";FFMETADATA1\n";
  for (const TimelinePart& p : timelineParts())
    chapters += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(p.firstFrame - g_cap.startMs) +
                "\nEND=" + std::to_string(p.lastFrame - g_cap.startMs) + "\ntitle=" + p.name + "\n";
  const std::string meta = g_cap.temp + "/chapters.txt";
  writePiece(meta, chapters);
  const std::string muxed = g_cap.temp + "/capture" + containerExtension(g_cap.out);
  if (!waitFor(spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "concat", "-i", list, "-i", g_cap.wavPath,
                      "-i", meta, "-map", "0:v", "-map", "1:a", "-map_chapters", "2", "-c:v", "copy", "-c:a",
                      g_cap.lossless ? "flac" : "aac", "-b:a", "192k", muxed},
                     -1)))
    captureFail("ffmpeg could not put the video and the music together");
  std::string why;
  if (!publish(muxed, g_cap.out, why)) captureFail(why);
  removeTemp();
  printf("\ncapture: %s (%llu frames)\n", g_cap.out.c_str(), static_cast<unsigned long long>(g_cap.nextTick));
}

