// The capture's run: sampling the frames, the encoder runs and their checks, the PNG fallback,
// and the ways a capture ends (capture.h).
#include "src/capture/capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag/fatal.h"
#include "diag/printable.h"
#include "display/sdlptc_imageloader.h"
#include "display/sdlptc_surface.h"
#include "platform/clock.h"
#include "platform/modplayer.h"
#include "platform/process.h"
#include "src/capture/encoding.h"
#include "src/capture/outputs.h"
#include "src/capture/progress.h"
#include "src/capture/sampler.h"
#include "src/options.h"
#include "src/showparts.h"
#include "src/timeline.h"
#include "files/frame.h"

namespace {

// How long an encoder may go without taking a byte of its frames, or without its file growing
// while it finishes, before the capture counts it as stalled. Encoding one frame takes far less
// than a second even on a slow, busy machine.
constexpr int kStallMs = 15000;

// One encoder run, from its start until it has been waited for.
struct EncoderRun {
  int pid = -1;
  int fd = -1;  // the write end of its frames' pipe, while the segment is open
  size_t segment = 0;
};

struct Capture {
  bool on = false;
  std::string out;
  EncoderSettings settings;
  bool ffmpeg = false;
  std::string temp;    // the private folder of the pieces (ffmpeg), or the frames' folder beside OUT
  std::string log;     // the encoders' own output
  bool keepLog = false;
  std::string wavPath;
  std::vector<Segment> segments;      // the last one is open while runs.back().fd is
  std::vector<uint64_t> newFrames;    // per segment: the samples that differ from the one before
  std::vector<EncoderRun> runs;       // not yet waited for
  EncoderQuality quality;             // what the next frame's segment is encoded at
  ModWavWriter wav;
  FrameScaler scaler;
  std::vector<uint8_t> lastSent;      // the bytes of the last sample sent to the encoder
  uint64_t nextTick = 0;              // index of the next sampled frame
  uint32_t startMs = 0, endMs = 0;  // virtual ms of the capture's start and end
  const uint32_t* screen = nullptr;   // the frame on screen (320x200), kept by the run modes
  int logFd = -1;
  // Chapters: the parts as the capture sees them present.
  uint32_t restMs = 0;   // the show's length in a full run from the group the run starts at
  bool partSeen = false;  // a part has presented a frame
} g_cap;

CaptureProgress g_progress;
volatile sig_atomic_t g_signal = 0;

void onSignal(int sig) { g_signal = sig; }

std::string quoted(const std::string& name) {
  std::string text = "'";
  text += printable(name);
  text += "'";
  return text;
}

// Runs at every exit: the encoders still running are stopped and the pieces go; the log stays
// only when a failure names it.
void captureCleanup() {
  for (EncoderRun& run : g_cap.runs) {
    if (run.fd >= 0) close(run.fd);
    run.fd = -1;
  }
  for (const EncoderRun& run : g_cap.runs) stopProcess(run.pid);
  g_cap.runs.clear();
  removeFolder(g_cap.temp);
  g_cap.temp.clear();
  if (g_cap.logFd >= 0) close(g_cap.logFd);
  g_cap.logFd = -1;
  if (!g_cap.log.empty() && !g_cap.keepLog) unlink(g_cap.log.c_str());
}

[[noreturn]] void interrupted() {
  g_progress.end();
  fprintf(stderr, "quillimar: capture %s stopped by %s: nothing was written\n", quoted(g_cap.out).c_str(),
          g_signal == SIGINT ? "SIGINT" : "SIGTERM");
  endProgram(128 + g_signal);  // the exit handlers stop the encoders and remove the pieces
}

void checkSignal() {
  if (g_signal) interrupted();
}

[[noreturn]] void captureFail(const std::string& why) {
  checkSignal();  // an encoder that a signal stopped first is the signal's doing
  g_progress.end();
  struct stat st {};
  const bool logged = g_cap.logFd >= 0 && fstat(g_cap.logFd, &st) == 0 && st.st_size > 0;
  g_cap.keepLog = logged;
  fprintf(stderr, "quillimar: capture %s failed: %s%s\n", quoted(g_cap.out).c_str(), why.c_str(),
          logged ? (" (ffmpeg's output is in " + quoted(g_cap.log) + ")").c_str() : "");
  endProgram(1);  // the exit handlers stop the encoders, remove the pieces and shut the show down
}

std::string errnoText() { return strerror(errno); }

// Writes one of the small text pieces into the private folder; a failure ends the capture.
void writePiece(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) captureFail("cannot write " + path + ": " + errnoText());
  const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0 || !written) captureFail("cannot write " + path);
}

// Starts an ffmpeg run, its command line first in the log and its own output after it.
int startRun(const std::vector<std::string>& args, int inputFd, int outputFd) {
  std::string line = "$";
  for (const std::string& a : args) line += " " + a;
  line += "\n";
  // The log is for reading after a failure: a line that cannot be written changes nothing else.
  [[maybe_unused]] const ssize_t logged = write(g_cap.logFd, line.data(), line.size());
  std::string why;
  const int pid = startProcess(args, inputFd, outputFd < 0 ? g_cap.logFd : outputFd, g_cap.logFd, why);
  if (pid < 0) captureFail(why);
  return pid;
}

// Waits for a run to end; `file`, which the run writes, growing counts as progress. A run that
// makes no progress for kStallMs (and `graceMs` more) ends the capture.
ProcessEnd waitRun(int pid, const std::string& file, const char* what, int graceMs = 0) {
  off_t lastSize = -1;
  int still = -graceMs;
  for (;;) {
    const ProcessEnd end = waitProcess(pid, 250);
    checkSignal();
    if (end != ProcessEnd::Running) return end;
    struct stat st {};
    const off_t size = stat(file.c_str(), &st) == 0 ? st.st_size : -1;
    still = size == lastSize ? still + 250 : std::min(still, 0);
    lastSize = size;
    if (still >= kStallMs) captureFail(std::string(what) + " stalled (no progress for " +
                                       std::to_string(kStallMs / 1000) + " s)");
  }
}

void forgetRun(int pid) {
  for (size_t i = 0; i < g_cap.runs.size(); ++i)
    if (g_cap.runs[i].pid == pid) {
      g_cap.runs.erase(g_cap.runs.begin() + static_cast<long>(i));
      return;
    }
}

// Sends one frame to the open segment's encoder, waiting at most kStallMs for it to take each
// part of it.
void sendFrame(const void* data, size_t bytes) {
  const int fd = g_cap.runs.back().fd;
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = write(fd, p, bytes);
    if (n > 0) {
      p += n, bytes -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      checkSignal();
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      const int r = poll(&ready, 1, kStallMs);
      if (r < 0 && errno == EINTR) checkSignal();
      else if (r == 0)
        captureFail("the video encoder stalled (it took no frame for " + std::to_string(kStallMs / 1000) + " s)");
      continue;  // ready, or an error the next write reports
    }
    captureFail("the video encoder stopped taking frames");
  }
}

std::string segmentPath(const Segment& segment) { return g_cap.temp + "/" + segment.file; }

// What ffprobe reports of `file` for `query` (one value a line), or false when it cannot read it.
bool probe(const std::vector<std::string>& query, const std::string& file, std::vector<std::string>& values) {
  const std::string answer = g_cap.temp + "/probe.txt";
  const int out = open(answer.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) captureFail("cannot write " + answer + ": " + errnoText());
  std::vector<std::string> args = {"ffprobe", "-v", "error"};
  args.insert(args.end(), query.begin(), query.end());
  args.insert(args.end(), {"-of", "default=noprint_wrappers=1:nokey=1", file});
  const int pid = startRun(args, -1, out);
  close(out);
  g_cap.runs.push_back({pid, -1, 0});
  // It answers only once it has read what it counts: a second more for every 20 MB of the file.
  struct stat st {};
  const int graceMs = stat(file.c_str(), &st) == 0 ? static_cast<int>(std::min<off_t>(st.st_size / 20000, 3600000)) : 0;
  const ProcessEnd end = waitRun(pid, answer, "ffprobe", graceMs);
  forgetRun(pid);
  values.clear();
  if (FILE* f = fopen(answer.c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof line, f)) values.push_back(std::string(line, strcspn(line, "\r\n")));
    fclose(f);
  }
  unlink(answer.c_str());
  return end == ProcessEnd::Success && !values.empty();
}

// The number of video frames in a file; -1 when it holds no readable video.
long countFrames(const std::string& file) {
  std::vector<std::string> v;
  if (!probe({"-select_streams", "v:0", "-count_packets", "-show_entries", "stream=nb_read_packets"}, file, v))
    return -1;
  char* end = nullptr;
  const long frames = strtol(v[0].c_str(), &end, 10);
  return end != v[0].c_str() && *end == 0 ? frames : -1;
}

// A number of seconds that ffprobe reports for `entry` (stream entries of the first video
// stream, or format entries), or NaN.
double probeSeconds(const std::string& entry, const std::string& file) {
  std::vector<std::string> v;
  std::vector<std::string> query = {"-show_entries", entry};
  if (entry.rfind("stream=", 0) == 0) query.insert(query.begin(), {"-select_streams", "v:0"});
  if (!probe(query, file, v)) return std::nan("");
  char* end = nullptr;
  const double seconds = strtod(v[0].c_str(), &end);
  return end != v[0].c_str() && *end == 0 ? seconds : std::nan("");
}

// Ends the open segment: its encoder gets the end of its frames and finishes on its own.
void closeSegment() {
  if (g_cap.runs.empty() || g_cap.runs.back().fd < 0) return;
  close(g_cap.runs.back().fd);
  g_cap.runs.back().fd = -1;
}

// Waits for a segment's encoder and checks what it wrote.
void finishSegment(const EncoderRun run) {
  const Segment segment = g_cap.segments[run.segment];
  const ProcessEnd end = waitRun(run.pid, segmentPath(segment), "the video encoder");
  forgetRun(run.pid);
  if (end == ProcessEnd::Killed) captureFail("the video encoder was killed");
  if (end != ProcessEnd::Success) captureFail("ffmpeg could not encode the frames");
  const long frames = countFrames(segmentPath(segment));
  const uint64_t expected = g_cap.newFrames[run.segment];
  if (frames < 0) captureFail("the video encoder wrote no video for " + segment.file);
  if (static_cast<uint64_t>(frames) != expected)
    captureFail("the video encoder wrote " + std::to_string(frames) + " of the " + std::to_string(expected) +
                " frames of " + segment.file);
}

// Starts a segment at the next sample, encoded at the quality now wanted.
void openSegment() {
  if (!g_cap.runs.empty() && g_cap.runs.back().fd >= 0 && g_cap.segments.back().firstTick == g_cap.nextTick) {
    // The open segment has no frame (the part that wants another quality began at once): it goes.
    closeSegment();
    const EncoderRun run = g_cap.runs.back();
    const ProcessEnd end = waitRun(run.pid, segmentPath(g_cap.segments.back()), "the video encoder");
    forgetRun(run.pid);
    if (end != ProcessEnd::Success) captureFail("ffmpeg could not encode the frames");
    unlink(segmentPath(g_cap.segments.back()).c_str());
    g_cap.segments.pop_back();
    g_cap.newFrames.pop_back();
  }
  closeSegment();
  Segment segment;
  segment.file = "video" + std::to_string(g_cap.segments.size()) + ".mkv";
  segment.firstTick = g_cap.nextTick;
  segment.quality = g_cap.quality;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) captureFail("cannot make a pipe: " + errnoText());
  const int pid = startRun(segmentArguments(g_cap.settings, segment, segmentPath(segment)), fds[0], -1);
  close(fds[0]);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);  // a stalled encoder is waited for with a bound
  g_cap.runs.push_back({pid, fds[1], g_cap.segments.size()});
  g_cap.segments.push_back(segment);
  g_cap.newFrames.push_back(0);
  g_cap.lastSent.clear();  // a segment's first frame is always new
}

void emitFrame() {
  const bool scaled = g_cap.settings.scaledHere || !g_cap.ffmpeg;
  const uint32_t* frame = scaled ? g_cap.scaler.scale(g_cap.screen) : g_cap.screen;
  const size_t bytes = scaled ? g_cap.scaler.bytes() : kFramePixels * sizeof(uint32_t);
  if (g_cap.ffmpeg) {
    if (g_cap.runs.empty() || g_cap.runs.back().fd < 0 || g_cap.segments.back().quality != g_cap.quality)
      openSegment();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(frame);
    if (g_cap.lastSent.size() != bytes || memcmp(g_cap.lastSent.data(), b, bytes) != 0) {
      ++g_cap.newFrames.back();
      g_cap.lastSent.assign(b, b + bytes);
    }
    sendFrame(frame, bytes);
    return;
  }
  _qelSurface surface;
  if (!surface.createFrom(const_cast<uint32_t*>(frame), g_cap.settings.width, g_cap.settings.height,
                          g_cap.settings.width * 4, _qelFormat(FORMAT_XRGB8888)))
    captureFail("cannot make a frame surface");
  char name[64];
  snprintf(name, sizeof name, "/frame%06llu.png", static_cast<unsigned long long>(g_cap.nextTick));
  if (!savePNG(surface, (g_cap.temp + name).c_str())) captureFail("cannot write " + quoted(g_cap.out + name));
}

// Emits the frame now on screen for every sample time before `now`.
void catchUp(uint32_t now) {
  const uint64_t elapsed = static_cast<uint32_t>(now - g_cap.startMs);
  while (sampleTimeMs(g_cap.nextTick, g_cap.settings.fps) < elapsed) {
    emitFrame();
    ++g_cap.nextTick;
  }
  g_progress.show(static_cast<uint32_t>(elapsed));
}

// The chapters as the video holds them: each part (the timeline's record of it) from the sample
// that first shows its first frame, one after the other to the video's end, with what comes
// before the first part as a chapter of its own (a container whose chapters follow each other
// without gaps would otherwise start the first part's chapter at 0). A part that no sample
// showed has none.
std::vector<VideoChapter> videoChapters() {
  std::vector<VideoChapter> parts;
  for (const TimelinePart& p : timelineParts()) {
    if (p.frames == 0) continue;
    // The frame presented at ms E is shown from the first sample taken at E or later.
    const uint64_t e = static_cast<uint32_t>(p.firstFrame - g_cap.startMs);
    const uint64_t tick = (e * static_cast<uint64_t>(g_cap.settings.fps) + 999) / 1000;
    if (tick >= g_cap.nextTick) continue;
    if (!parts.empty() && parts.back().firstTick == tick) parts.pop_back();
    parts.push_back({p.name, tick, 0});
  }
  std::vector<VideoChapter> chapters;
  if (parts.empty() || parts.front().firstTick > 0) chapters.push_back({"start-up", 0, 0});
  chapters.insert(chapters.end(), parts.begin(), parts.end());
  for (size_t i = 0; i < chapters.size(); ++i)
    chapters[i].endTick = i + 1 < chapters.size() ? chapters[i + 1].firstTick : g_cap.nextTick;
  return chapters;
}

// The video's muxed file in the private folder, in the container of the output's extension
// (Matroska for any other name).
std::string muxedName() {
  const std::string ext = outputExtension(g_cap.out);
  return "capture." + (namesVideoFile(g_cap.out) ? ext : std::string("mkv"));
}

void startVideo() {
  std::string why;
  if (!checkVideoOutput(g_cap.out, why)) captureFail(why);
  g_cap.temp = makePrivateFolder("", why);
  if (g_cap.temp.empty()) captureFail(why);
  g_cap.log = g_cap.temp + ".log";
  g_cap.logFd = open(g_cap.log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
  if (g_cap.logFd < 0) captureFail("cannot write " + quoted(g_cap.log) + ": " + errnoText());
  if (!programOnPath("ffprobe")) captureFail("ffprobe was not found (it checks the video; it comes with ffmpeg)");
  g_cap.wavPath = g_cap.temp + "/audio.wav";
  signal(SIGPIPE, SIG_IGN);  // an encoder that dies shows up as a failed write
  openSegment();  // started now, so that an encoder that cannot run fails before the show
}

void startFolder() {
  if (namesVideoFile(g_cap.out))
    captureFail("ffmpeg was not found, and a ." + outputExtension(g_cap.out) +
                " video needs it (without ffmpeg the capture is a folder of PNG frames: give a name without a "
                "video extension)");
  std::string why;
  if (!checkFolderOutput(g_cap.out, why)) captureFail("ffmpeg was not found, so the frames go to a folder, but " + why);
  g_cap.temp = makePrivateFolder(g_cap.out, why);
  if (g_cap.temp.empty()) captureFail(why);
  g_cap.wavPath = g_cap.temp + "/audio.wav";
  printf("capture: ffmpeg was not found: PNG frames and audio.wav go to the folder %s\n", quoted(g_cap.out).c_str());
}

}  // namespace

bool captureActive() { return g_cap.on; }

void captureUpTo(uint32_t now) {
  checkSignal();
  catchUp(now);
  if (timelineRunningPart().empty()) return;
  if (!g_cap.partSeen) {
    // From the first part's first frame the rest is as long as in a full run.
    g_cap.partSeen = true;
    g_progress.setTotal(now - g_cap.startMs + g_cap.restMs);
  }
  // The frame about to be presented is the first of the segment of the part that presents it.
  if (!g_cap.settings.lossless) g_cap.quality = partStart(runningGroup()).quality;
}

void startCapture(const Options& o, const uint32_t* screen) {
  g_cap.screen = screen;
  g_cap.on = true;
  g_cap.out = o.capturePath;
  g_cap.settings.fps = o.captureFps;
  g_cap.settings.lossless = o.captureLossless;
  g_cap.quality = g_cap.settings.lossless ? EncoderQuality{} : kStartUpQuality;
  g_cap.settings.width = o.captureWidth;
  g_cap.settings.height = o.captureHeight;
  if (g_cap.settings.lossless && !o.captureSizeGiven) g_cap.settings.width = 320, g_cap.settings.height = 200;
  g_cap.scaler.setSize(g_cap.settings.width, g_cap.settings.height);
  g_cap.startMs = timeGetTime();
  g_cap.ffmpeg = programOnPath("ffmpeg");
  // A lossy encoder scales the frames itself; an exact copy at another size is scaled here, so
  // that it holds the same pixels as the frames of the folder fallback.
  g_cap.settings.scaledHere =
      g_cap.settings.lossless && (g_cap.settings.width != 320 || g_cap.settings.height != 200);
  // A signal ends the capture through its own path (status 128 + N, nothing left at OUT), not
  // as the quit event that the display library would make of it.
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  g_cap.restMs = kFullRunEndMs - partStartShowMs(o.startPart);
  g_progress.start(!o.quiet, isatty(STDOUT_FILENO) != 0, g_cap.restMs);
  atexit(captureCleanup);
  if (g_cap.ffmpeg) startVideo();
  else startFolder();
  if (!g_cap.wav.open(g_cap.wavPath.c_str(), kShowSampleRate)) captureFail("cannot write " + g_cap.wavPath);
  modSetSink(ModWavWriter::sink, &g_cap.wav);
}

void finishCapture() {
  g_cap.endMs = timeGetTime();
  catchUp(g_cap.endMs);
  g_progress.end();
  modSetSink(nullptr, nullptr);
  if (!g_cap.wav.close()) captureFail("cannot write the music to " + g_cap.wavPath);
  if (!g_cap.ffmpeg) {
    std::string why;
    if (!publishFolder(g_cap.temp, g_cap.out, why)) captureFail(why);
    g_cap.temp.clear();
    printf("\ncapture: %llu frames and the music in %s/\n", static_cast<unsigned long long>(g_cap.nextTick),
           printable(g_cap.out).c_str());
    return;
  }
  // A run that ended before its first sample still makes a (one-frame) video.
  if (g_cap.nextTick == g_cap.segments.back().firstTick) {
    emitFrame();
    ++g_cap.nextTick;
  }
  closeSegment();
  while (!g_cap.runs.empty()) finishSegment(g_cap.runs.front());
  const std::string list = g_cap.temp + "/segments.txt";
  writePiece(list, segmentList(g_cap.segments, g_cap.nextTick, g_cap.settings.fps));
  const std::string meta = g_cap.temp + "/chapters.txt";
  const std::vector<VideoChapter> chapters = videoChapters();
  writePiece(meta, chapterText(chapters, g_cap.settings.fps, 0));
  std::string muxed = g_cap.temp + "/" + muxedName();
  const int join = startRun(joinArguments(g_cap.settings, list, g_cap.wavPath, meta, muxed), -1, -1);
  g_cap.runs.push_back({join, -1, 0});
  const ProcessEnd end = waitRun(join, muxed, "the join");
  forgetRun(join);
  if (end != ProcessEnd::Success) captureFail("ffmpeg could not put the video and the music together");
  // A container that keeps no time before zero moves every stream by the music encoder's priming
  // (Matroska: the AAC encoder's first 1024 samples), but not the chapters: they are written again,
  // moved as far.
  const double videoStart = probeSeconds("stream=start_time", muxed);
  if (std::isnan(videoStart)) captureFail("the joined video holds no video");
  const int64_t shiftUs = std::llround(videoStart * 1e6);
  if (shiftUs != 0) {
    writePiece(meta, chapterText(chapters, g_cap.settings.fps, shiftUs));
    const std::string moved = g_cap.temp + "/chaptered." + muxedName();
    const int remux = startRun({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", muxed, "-i", meta, "-map",
                                "0", "-map_chapters", "1", "-c", "copy", moved},
                               -1, -1);
    g_cap.runs.push_back({remux, -1, 0});
    const ProcessEnd remuxed = waitRun(remux, moved, "the chapters' run");
    forgetRun(remux);
    if (remuxed != ProcessEnd::Success) captureFail("ffmpeg could not write the chapters");
    unlink(muxed.c_str());
    muxed = moved;
  }
  // The video is whole: a frame for each new frame sent, and as long as the show.
  uint64_t expected = 0;
  for (uint64_t n : g_cap.newFrames) expected += n;
  const long frames = countFrames(muxed);
  if (frames < 0) captureFail("the joined video holds no video");
  if (static_cast<uint64_t>(frames) != expected)
    captureFail("the joined video holds " + std::to_string(frames) + " of the " + std::to_string(expected) +
                " frames");
  // As long as the show (the music is rendered to the same virtual time): within a sample, two of
  // the music encoder's frames of 1024 samples (it pads the last one) and the container's rounding
  // to the millisecond.
  const double length = probeSeconds("format=duration", muxed) - videoStart;
  const double showSeconds = static_cast<uint32_t>(g_cap.endMs - g_cap.startMs) / 1000.0;
  const double slack = 1.0 / g_cap.settings.fps + 2 * 1024.0 / kShowSampleRate + 0.002;
  if (std::isnan(length) || std::fabs(length - showSeconds) > slack) {
    char text[128];
    snprintf(text, sizeof text, "the joined video lasts %.3f s, the show %.3f s", length, showSeconds);
    captureFail(text);
  }
  std::vector<std::string> audio;
  if (g_cap.wav.frames() > 0 &&
      !probe({"-select_streams", "a:0", "-show_entries", "stream=codec_type"}, muxed, audio))
    captureFail("the joined video holds no music");
  std::string why;
  if (!publishFile(muxed, g_cap.out, why)) captureFail(why);
  captureCleanup();
  printf("\ncapture: %s (%llu frames)\n", printable(g_cap.out).c_str(), static_cast<unsigned long long>(g_cap.nextTick));
}
