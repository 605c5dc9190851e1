// What the capture asks of the video encoder, as pure functions of its settings: the argument
// list of a segment's encoder run and of the run that joins the segments, the list of segments
// that run reads, the chapter text, and which output names the capture can make.
//
// Times are in samples (1/fps s) from the capture's start: sample n shows the frame on screen
// at n * 1000 / fps ms (rounded down).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// x264's constant rate factor (lower is finer) and whether the final coding choices weigh the
// true cost of each coefficient (trellis). crf 0: the exact copy.
struct EncoderQuality {
  int crf = 0;
  bool trellis = false;
  bool operator==(const EncoderQuality&) const = default;
};

struct EncoderSettings {
  int fps = 60;
  int width = 1600, height = 1200;  // of the video
  bool lossless = false;            // FFV1 and FLAC
  bool scaledHere = false;          // the frames come at the video's size, else at 320x200
};

// One encoder run: the frames from sample `firstTick` until the next segment's.
struct Segment {
  std::string file;  // its file's name in the private folder
  uint64_t firstTick = 0;
  EncoderQuality quality;
};

// A part as a chapter of the video, from the sample that first shows its first frame until the
// sample at which the next chapter begins (the fills and fades after a part are in its chapter).
struct VideoChapter {
  std::string title;
  uint64_t firstTick = 0, endTick = 0;
};

// The command line of a segment's encoder run, which reads raw 32-bit frames (blue, green, red,
// unused) on its standard input and writes `outPath`.
std::vector<std::string> segmentArguments(const EncoderSettings& settings, const Segment& segment,
                                          const std::string& outPath);
// The text of the concat list: the segments in order, each as long as its samples (the last one
// until `endTick`).
std::string segmentList(const std::vector<Segment>& segments, uint64_t endTick, int fps);
// The text of the chapters in ffmpeg's metadata format, in microseconds, each moved by
// `shiftUs` (where the container puts the video's first frame).
std::string chapterText(const std::vector<VideoChapter>& chapters, int fps, int64_t shiftUs);
// The command line of the run that joins the segments (copying the video) and muxes them with the
// music and the chapters into `outPath`.
std::vector<std::string> joinArguments(const EncoderSettings& settings, const std::string& listPath,
                                       const std::string& wavPath, const std::string& chaptersPath,
                                       const std::string& outPath);

// The extension of the video's container, from the output path's own ("" when it has none).
std::string outputExtension(const std::string& out);
// Whether the output path names a video file (by its extension), which only ffmpeg can make.
bool namesVideoFile(const std::string& out);
// Why the capture cannot make `out` (empty when it can): a video extension whose container
// cannot hold the streams, H.264 and AAC with chapters, or with `lossless` FFV1 and FLAC. A path
// without an extension is a video in Matroska with ffmpeg, and a folder of frames without it.
std::string containerProblem(const std::string& out, bool lossless);
