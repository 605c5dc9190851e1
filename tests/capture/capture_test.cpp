// The capture's pure pieces: what each encoder run is asked, the lists it reads, which names the
// capture can make, the progress line and the scaler; the encoder's filter as the real ffmpeg
// runs it; and the table of where each part begins in a full run, held to a real one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "src/capture/encoding.h"
#include "src/capture/progress.h"
#include "src/capture/sampler.h"
#include "src/showparts.h"

namespace {

bool has(const std::vector<std::string>& args, const std::string& a, const std::string& b = "") {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == a && (b.empty() || (i + 1 < args.size() && args[i + 1] == b))) return true;
  return false;
}
std::string after(const std::vector<std::string>& args, const std::string& a) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == a) return args[i + 1];
  return "";
}

TEST(SegmentArguments, LossyScalesInTheEncoderAtThePartsQuality) {
  EncoderSettings s;  // 60 fps, 1600x1200, frames sent at 320x200
  const Segment scene{"video3.mkv", 100, {19, true}};
  const std::vector<std::string> a = segmentArguments(s, scene, "/tmp/x/video3.mkv");
  EXPECT_EQ(a.front(), "ffmpeg");
  EXPECT_EQ(a.back(), "/tmp/x/video3.mkv");
  EXPECT_TRUE(has(a, "-s", "320x200") && has(a, "-r", "60") && has(a, "-i", "-") && has(a, "-pix_fmt", "bgr0"));
  EXPECT_TRUE(has(a, "-c:v", "libx264") && has(a, "-crf", "19"));
  EXPECT_NE(after(a, "-x264-params").find("trellis=1"), std::string::npos);
  EXPECT_NE(after(a, "-x264-params").find("stitchable=1"), std::string::npos);  // segments join
  EXPECT_NE(after(a, "-vf").find("scale=1600:1200:flags=neighbor"), std::string::npos);
  EXPECT_TRUE(has(a, "-nostdin"));  // never reads the terminal
}

TEST(SegmentArguments, LosslessKeepsTheFramesAsSent) {
  EncoderSettings s;
  s.lossless = true, s.width = 320, s.height = 200;
  const std::vector<std::string> own = segmentArguments(s, {"video0.mkv", 0, {}}, "v.mkv");
  EXPECT_TRUE(has(own, "-c:v", "ffv1") && !has(own, "-crf"));
  EXPECT_NE(after(own, "-vf").find("setsar=5/6"), std::string::npos);  // 320x200 shown at 4:3
  EXPECT_EQ(after(own, "-vf").find("scale"), std::string::npos);
  s.width = 324, s.height = 243, s.scaledHere = true;
  const std::vector<std::string> sized = segmentArguments(s, {"video0.mkv", 0, {}}, "v.mkv");
  EXPECT_TRUE(has(sized, "-s", "324x243"));  // scaled on our side: the frames come at size
  EXPECT_EQ(after(sized, "-vf").find("setsar"), std::string::npos);
}

// The segments' list: each as long as its samples, the last until the end; 20 samples at 60 fps
// are a third of a second, written to the microsecond (rounded down).
TEST(SegmentList, EachSegmentAsLongAsItsSamples) {
  const std::vector<Segment> segments = {{"video0.mkv", 0, {22, false}}, {"video1.mkv", 20, {24, false}}};
  EXPECT_EQ(segmentList(segments, 80, 60),
            "ffconcat version 1.0\nfile 'video0.mkv'\nduration 0.333333\nfile 'video1.mkv'\nduration 1.000000\n");
}

// Chapters in microseconds: sample 35 at 60 fps is 583333 us; moved by 23 ms where the container
// moved the video.
TEST(ChapterText, MicrosecondsMovedWithTheVideo) {
  const std::vector<VideoChapter> chapters = {{"start-up", 0, 35}, {"credits", 35, 60}};
  EXPECT_EQ(chapterText(chapters, 60, 0),
            ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000000\nSTART=0\nEND=583333\ntitle=start-up\n"
            "[CHAPTER]\nTIMEBASE=1/1000000\nSTART=583333\nEND=1000000\ntitle=credits\n");
  EXPECT_NE(chapterText(chapters, 60, 23000).find("START=606333\nEND=1023000\ntitle=credits"), std::string::npos);
}

TEST(JoinArguments, CopiesTheVideoAndEncodesTheMusic) {
  EncoderSettings s;
  const std::vector<std::string> a = joinArguments(s, "l.txt", "a.wav", "c.txt", "out.mp4");
  EXPECT_TRUE(has(a, "-f", "concat") && has(a, "-c:v", "copy") && has(a, "-c:a", "aac") && has(a, "-map_chapters", "2"));
  EXPECT_EQ(a.back(), "out.mp4");
  s.lossless = true;
  EXPECT_TRUE(has(joinArguments(s, "l", "a", "c", "o.mkv"), "-c:a", "flac"));
}

TEST(OutputNames, WhatEachNameCanHold) {
  struct Case {
    const char* out;
    const char* extension;
    bool video;          // names a video file
    bool lossyOk, losslessOk;
  };
  const Case cases[] = {
      {"show.mkv", "mkv", true, true, true},      {"show.MP4", "mp4", true, true, false},
      {"a/b.mov", "mov", true, true, false},       {"show.webm", "webm", true, false, false},
      {"show.avi", "avi", true, false, false},     {"frames", "", false, true, true},
      {"dir.d/frames", "", false, true, true},     {".hidden", "", false, true, true},
      {"show.", "", false, true, true},            {"show.frames", "frames", false, true, true},
      {"show.m-v", "", false, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outputExtension(c.out), c.extension) << c.out;
    EXPECT_EQ(namesVideoFile(c.out), c.video) << c.out;
    EXPECT_EQ(containerProblem(c.out, false).empty(), c.lossyOk) << c.out;
    EXPECT_EQ(containerProblem(c.out, true).empty(), c.losslessOk) << c.out;
  }
  EXPECT_NE(containerProblem("x.mp4", true).find(".mkv"), std::string::npos);  // says what would do
}

// 30 s of a 60 s show made in 10 s: 3x real time, the other 30 s in 10 s more.
TEST(Progress, LineAndClock) {
  EXPECT_EQ(progressLine(30000, 60000, 10.0), "capture: 0:30 / 1:00 of show (50%), 3.0x real time, 0:10 left");
  // Past the estimate the total follows what is done.
  EXPECT_EQ(progressLine(70000, 60000, 35.0), "capture: 1:10 / 1:10 of show (100%), 2.0x real time, 0:00 left");
  EXPECT_EQ(progressLine(0, 60000, 0.0), "capture: 0:00 / 1:00 of show (0%), 0.0x real time, ? left");
  EXPECT_EQ(clockText(3600), "1:00:00");
  EXPECT_EQ(clockText(59.5), "1:00");
  EXPECT_EQ(clockText(-3), "0:00");
}

// Nearest neighbour: target pixel (x, y) of 8x6 is source pixel (x * 40, y * 200 / 6).
TEST(FrameScaler, NearestNeighbour) {
  std::vector<uint32_t> frame(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame[y * 320 + x] = static_cast<uint32_t>(y << 16 | x);
  FrameScaler scaler;
  scaler.setSize(8, 6);
  const uint32_t* out = scaler.scale(frame.data());
  EXPECT_EQ(scaler.bytes(), 8u * 6 * 4);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out[y * 8 + x], static_cast<uint32_t>((y * 200 / 6) << 16 | (x * 40)));
}

// The encoder's filter as ffmpeg runs it: a frame that differs from the one before in any one
// pixel (corners and edges included, where its comparison alone would not look) is kept, and a
// repeat is dropped, at the show's size and at the odd sizes the exact copy takes.
TEST(SegmentFilter, KeepsEveryChangeAndDropsRepeats) {
  if (!programOnPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{320, 200}, {324, 243}, {4, 3}}) {
    EncoderSettings s;
    s.lossless = true, s.width = w, s.height = h, s.scaledHere = w != 320;
    std::vector<std::string> args = segmentArguments(s, {"v.mkv", 0, {}}, "-");
    args.back() = "framecrc";
    args.insert(args.end() - 1, "-f");
    args.push_back("-");
    const int points[][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}};
    // Black, then each point lit twice (the second a repeat), then black again.
    std::vector<uint32_t> frames;
    const std::vector<uint32_t> black(static_cast<size_t>(w) * h, 0);
    frames.insert(frames.end(), black.begin(), black.end());
    for (const auto& p : points)
      for (int twice = 0; twice < 2; ++twice) {
        std::vector<uint32_t> lit = black;
        lit[static_cast<size_t>(p[1]) * w + p[0]] = 0x000001;
        frames.insert(frames.end(), lit.begin(), lit.end());
      }
    frames.insert(frames.end(), black.begin(), black.end());
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);  // the child keeps only its own ends
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::string why;
    const int pid = startProcess(args, in[0], out[1], -1, why);
    ASSERT_GT(pid, 0) << why;
    close(in[0]);
    close(out[1]);
    const char* bytes = reinterpret_cast<const char*>(frames.data());
    for (size_t left = frames.size() * 4; left > 0;) {
      const ssize_t n = write(in[1], bytes, left);
      ASSERT_GT(n, 0);
      bytes += n, left -= static_cast<size_t>(n);
    }
    close(in[1]);
    std::string listing;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) listing.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    EXPECT_EQ(waitProcess(pid, 60000), ProcessEnd::Success);
    std::istringstream lines(listing);
    int kept = 0;
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#') ++kept;
    EXPECT_EQ(kept, 1 + 5 + 1) << w << "x" << h;  // black, each point once, black
  }
}

// Where each part shows its first frame in a full run (the chapters), and where the credits show
// their last: the table the capture's progress counts the show's length by, held to a full run
// of the program. A change to the show's timing that moves them more than a second fails here,
// with the values to write into src/showparts.cpp.
TEST(ShowLength, TheTableMatchesAFullRun) {
  const std::string program = QTEST_BINARY_DIR "/quillimar", archive = QTEST_BINARY_DIR "/quillimar20.dat";
  if (access(program.c_str(), X_OK) != 0 || access(archive.c_str(), R_OK) != 0)
    GTEST_SKIP() << "the program or its archive is not built";
  char folder[] = "/tmp/quillimar-length-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string timeline = std::string(folder) + "/timeline.json";
  const int devnull = open("/dev/null", O_WRONLY);
  std::string why;
  const int pid = startProcess({program, "--headless", "--virtual-time", "--data", archive, "--timeline", timeline},
                               -1, devnull, devnull, why);
  close(devnull);
  ASSERT_GT(pid, 0) << why;
  ASSERT_EQ(waitProcess(pid, 240000), ProcessEnd::Success);
  std::map<std::string, std::pair<long, long>> parts;  // name -> first and last frame
  std::ifstream in(timeline);
  for (std::string line; std::getline(in, line);) {
    const size_t name = line.find("\"part\":\"") + 8, first = line.find("\"first_ms\":"), last = line.find("\"last_ms\":");
    ASSERT_TRUE(first != std::string::npos && last != std::string::npos) << line;
    parts[line.substr(name, line.find('"', name) - name)] = {std::stol(line.substr(first + 11)),
                                                             std::stol(line.substr(last + 10))};
  }
  unlink(timeline.c_str());
  rmdir(folder);
  for (const Chapter& c : kChapters) {
    ASSERT_TRUE(parts.count(c.name)) << c.name;
    EXPECT_NEAR(static_cast<double>(c.firstMs), static_cast<double>(parts[c.name].first), 1000.0)
        << c.name << " opens at " << parts[c.name].first << " ms in a full run";
  }
  ASSERT_TRUE(parts.count("credits"));
  EXPECT_NEAR(static_cast<double>(kFullRunEndMs), static_cast<double>(parts["credits"].second), 1000.0)
      << "the credits' last frame is at " << parts["credits"].second << " ms in a full run";
}

}  // namespace
