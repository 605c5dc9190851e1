// The modsync tool on a fixture module file: sync times, "never", the WAV file, bad input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/music/xm_fixture.h"

namespace {

// Builds one command line from the tool's path and `args` after a space, so an empty `args` runs
// the tool with no arguments at all.
ToolRun modsync(const std::string& args) { return runTool(std::string(QTEST_BINARY_DIR) + "/tools/modsync/modsync " + args); }

std::string tempPath(const char* name) {
  return std::string(QTEST_BINARY_DIR) + "/tests/music/" + name;
}

// Returns an empty vector when the file cannot be opened, so a missing WAV fails the size
// assertion rather than crashing.
std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  fclose(f);
  return bytes;
}

// Reads a little-endian 32-bit field; the top byte is widened before its 24-bit shift so that
// bytes above 0x7F cannot overflow an int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(ModSync, ReportsSyncTimesAndWritesAWav) {
  const std::string xmPath = tempPath("modsync_fixture.xm");
  const std::string wavPath = tempPath("modsync_fixture.wav");
  ASSERT_TRUE(xm::writeXmFile(makeFixtureModule(), xmPath));
  // Rows of 60 ms: 1:4 starts at 1200 ms and fires in the millisecond that renders it.
  ToolRun r = modsync(xmPath + " 0:0 1:4 0:40 --wav " + wavPath + " --seconds 2.5");
  ASSERT_EQ(r.status, 0) << r.out;
  // The newlines on both sides make each search match a whole output line, so "1:4 1201 ms" cannot
  // match inside a longer line.
  EXPECT_NE(r.out.find("\n0:0 1 ms\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n1:4 1201 ms\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n0:40 never\n"), std::string::npos) << r.out;

  std::vector<uint8_t> wav = readFile(wavPath);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(memcmp(wav.data(), "RIFF", 4), 0);
  EXPECT_EQ(memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
  // Offset 24 is the sample rate, 40 the data size: 2500 * 44100 / 1000 = 110250 frames of 4
  // bytes, or 441000.
  EXPECT_EQ(le32(wav, 24), 44100u);
  EXPECT_EQ(le32(wav, 40), 2500u * 44100 / 1000 * 4);  // 2.5 s of 16-bit stereo
  // The RIFF size counts every byte after its own 8-byte chunk header.
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.size(), 44u + le32(wav, 40));
  remove(xmPath.c_str());
  remove(wavPath.c_str());
}

TEST(ModSync, WithoutSecondsPlaysUntilEveryPositionFired) {
  const std::string xmPath = tempPath("modsync_loop.xm");
  ASSERT_TRUE(xm::writeXmFile(makeFixtureModule(), xmPath));
  ToolRun r = modsync(xmPath + " 1:15");  // the song's last row, 1860 ms in; one pass is 1920 ms
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\n1:15 1861 ms\n"), std::string::npos) << r.out;
  remove(xmPath.c_str());
}

TEST(ModSync, BadInputExitsWithAMessage) {
  const std::string junk = tempPath("modsync_junk.xm");
  FILE* f = fopen(junk.c_str(), "wb");
  ASSERT_TRUE(f);
  // Only the signature text, with nothing after it, so reading it as a module fails.
  fputs("Extended Module: nothing more", f);
  fclose(f);
  // Status 1 is for input that cannot be read as a module; status 2 is for a bad command line: no
  // arguments, a position without a colon, row 256, negative seconds or an unknown option.
  const std::pair<std::string, int> cases[] = {
      {junk + " 0:0", 1},
      {tempPath("missing.xm"), 1},
      {"", 2},
      {junk + " 3-4", 2},
      {junk + " 0:256", 2},
      {junk + " --seconds -1", 2},
      {junk + " --bogus", 2},
  };
  for (const auto& [args, status] : cases) {
    ToolRun r = modsync(args);
    EXPECT_EQ(r.status, status) << args << "\n" << r.out;
    EXPECT_NE(r.out.find("modsync"), std::string::npos) << args;
  }
  remove(junk.c_str());
}

}  // namespace
