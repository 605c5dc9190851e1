// The soundstat tool on WAV files written here: correlation, stops with their steps, bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/modplayer.h"
#include "tests/music/xm_fixture.h"

namespace {

ToolRun soundstat(const std::string& args) { return runTool(std::string(SOUNDSTAT_EXE) + " " + args); }

std::string tempPath(const char* name) { return std::string(QTEST_BINARY_DIR) + "/tests/music/" + name; }

void writeWav(const std::string& path, const std::vector<int16_t>& stereo) {
  ModWavWriter w;
  ASSERT_TRUE(w.open(path.c_str(), 44100));
  w.write(stereo.data(), stereo.size() / 2);
  ASSERT_TRUE(w.close());
}

// One second of a 100 Hz tone alike in both channels, cut at full swing into 0.2 s of silence;
// then half a second of sine left and cosine right (uncorrelated over whole periods) that fades
// out, then silence to the end.
TEST(Soundstat, CorrelationAndTheStepAtEachStop) {
  std::vector<int16_t> pcm;
  const double w = 2 * M_PI * 100 / 44100;
  for (int i = 0; i < 44100; ++i) {
    // Ends on a quarter period: the last sample is the crest, 16384.
    const int16_t v = static_cast<int16_t>(std::lrint(16384 * std::sin(w * (i + 1 - 44100 + 110.25))));
    pcm.insert(pcm.end(), {v, v});
  }
  pcm.insert(pcm.end(), 2 * 8820, 0);
  for (int i = 0; i < 22050; ++i) {
    const double fade = i < 22050 - 441 ? 1.0 : (22050 - 1 - i) / 441.0;
    pcm.push_back(static_cast<int16_t>(std::lrint(8192 * fade * std::sin(w * i))));
    pcm.push_back(static_cast<int16_t>(std::lrint(8192 * fade * std::cos(w * i))));
  }
  pcm.insert(pcm.end(), 2 * 4410, 0);
  const std::string path = tempPath("soundstat.wav");
  writeWav(path, pcm);
  const ToolRun r = soundstat(path);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("clipped samples 0"), std::string::npos) << r.out;
  // The cut: the crest (16384 = 0.5 of full scale) into silence at exactly 1 s.
  EXPECT_NE(r.out.find("stop at 1.000 s: step into silence 0.5000"), std::string::npos) << r.out;
  // The faded stop: under a thousandth left to step from.
  EXPECT_NE(r.out.find("stop, silent to the end at 1.700 s: step into silence 0.000"), std::string::npos) << r.out;
  // Whole file: energy 1 s at 1.0 (correlated) against 0.5 s at 0.25 x 0 (uncorrelated) -> about 0.89.
  EXPECT_NE(r.out.find("L/R correlation 0.8"), std::string::npos) << r.out;
}

TEST(Soundstat, BadInputIsOneLineAndStatus1) {
  const std::string text = tempPath("soundstat.txt");
  FILE* f = fopen(text.c_str(), "wb");
  ASSERT_TRUE(f);
  fputs("RIFF....WAVEfmt ", f);
  fclose(f);
  const std::string fifo = tempPath("soundstat.fifo");
  remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string arg, says;
  } cases[] = {{text, "no format chunk"}, {fifo, "not a regular file"}, {tempPath("none.wav"), "No such file"}};
  for (const auto& c : cases) {
    const ToolRun r = soundstat(c.arg);
    EXPECT_EQ(r.status, 1) << c.arg;
    EXPECT_NE(r.out.find("soundstat: " + c.arg + ": " + c.says), std::string::npos) << r.out;
  }
  remove(fifo.c_str());
  EXPECT_EQ(soundstat("").status, 2);
}

}  // namespace
