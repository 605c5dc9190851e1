#include "src/capture/encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

std::vector<std::string> segmentArguments(const EncoderSettings& s, const Segment& segment,
                                          const std::string& outPath) {
  char input[32], size[32], rate[16];
  snprintf(input, sizeof input, "%dx%d", s.scaledHere ? s.width : 320, s.scaledHere ? s.height : 200);
  snprintf(size, sizeof size, "%d:%d", s.width, s.height);
  snprintf(rate, sizeof rate, "%d", s.fps);
  // A sample that repeats the one before is dropped at once (an exact comparison), so the video
  // has a frame for every frame the show presented, each held as long as the show held it. The
  // comparison looks at 8x8 blocks from the ninth column on and not at a right or bottom edge
  // narrower than a block, so the frame is compared inside a border (8 columns left and right, 8
  // rows below) that puts every pixel into a block, and cut out of it again.
  std::string filter = "format=gbrp,pad=iw+16:ih+8:8:0,mpdecimate=hi=0:lo=0:frac=0,crop=iw-16:ih-8:8:0";
  std::vector<std::string> codec;
  if (s.lossless) {
    // 320x200 pixels are shown 5:6, for the show's 4:3 picture.
    if (s.width == 320 && s.height == 200) filter += ",setsar=5/6";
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
  args.push_back(outPath);
  return args;
}

namespace {

// Samples as seconds with six decimals, exactly as far as microseconds go.
std::string seconds(uint64_t ticks, int fps) {
  const uint64_t us = ticks * 1000000 / static_cast<uint64_t>(fps);
  char text[48];
  snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
           static_cast<unsigned long long>(us % 1000000));
  return text;
}

}  // namespace

std::string segmentList(const std::vector<Segment>& segments, uint64_t endTick, int fps) {
  std::string text = "ffconcat version 1.0\n";
  for (size_t i = 0; i < segments.size(); ++i) {
    const uint64_t end = i + 1 < segments.size() ? segments[i + 1].firstTick : endTick;
    text += "file '" + segments[i].file + "'\nduration " + seconds(end - segments[i].firstTick, fps) + "\n";
  }
  return text;
}

std::string chapterText(const std::vector<VideoChapter>& chapters, int fps, int64_t shiftUs) {
  auto us = [&](uint64_t tick) {
    return std::to_string(static_cast<int64_t>(tick * 1000000 / static_cast<uint64_t>(fps)) + shiftUs);
  };
  std::string text = ";FFMETADATA1\n";
  for (const VideoChapter& c : chapters)
    text += "[CHAPTER]\nTIMEBASE=1/1000000\nSTART=" + us(c.firstTick) + "\nEND=" + us(c.endTick) + "\ntitle=" +
            c.title + "\n";
  return text;
}

std::vector<std::string> joinArguments(const EncoderSettings& s, const std::string& listPath,
                                       const std::string& wavPath, const std::string& chaptersPath,
                                       const std::string& outPath) {
  return {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "concat", "-i", listPath, "-i", wavPath,
          "-i", chaptersPath, "-map", "0:v", "-map", "1:a", "-map_chapters", "2", "-c:v", "copy", "-c:a",
          s.lossless ? "flac" : "aac", "-b:a", "192k", outPath};
}

std::string outputExtension(const std::string& out) {
  const size_t slash = out.rfind('/');
  const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == base.size() || base.size() - dot - 1 > 8) return "";
  std::string ext;
  for (size_t i = dot + 1; i < base.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(base[i]);
    if (!isalnum(c)) return "";
    ext += static_cast<char>(tolower(c));
  }
  return ext;
}

namespace {

// Containers by extension, and what each holds of what the capture makes.
struct Container {
  const char* extension;
  bool lossy;     // H.264 and AAC with chapters
  bool lossless;  // FFV1 and FLAC with chapters
};
constexpr Container kContainers[] = {
    {"mkv", true, true},   {"mp4", true, false},  {"m4v", true, false},  {"mov", true, false},
    {"webm", false, false}, {"avi", false, false}, {"ts", false, false},  {"m2ts", false, false},
    {"mts", false, false}, {"flv", false, false}, {"ogv", false, false}, {"ogg", false, false},
    {"wmv", false, false}, {"asf", false, false}, {"mpg", false, false}, {"mpeg", false, false},
    {"3gp", false, false}, {"nut", false, false}, {"mxf", false, false}, {"gif", false, false},
};

const Container* containerOf(const std::string& out) {
  const std::string ext = outputExtension(out);
  for (const Container& c : kContainers)
    if (ext == c.extension) return &c;
  return nullptr;
}

}  // namespace

bool namesVideoFile(const std::string& out) { return containerOf(out) != nullptr; }

std::string containerProblem(const std::string& out, bool lossless) {
  const Container* c = containerOf(out);
  if (!c || (lossless ? c->lossless : c->lossy)) return "";
  return std::string("a .") + c->extension + " file cannot hold " +
         (lossless ? "the exact copy (FFV1 and FLAC): give it the .mkv extension"
                   : "the video (H.264 and AAC with chapters): give it the .mkv, .mp4, .m4v or .mov extension");
}
