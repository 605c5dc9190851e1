// savePNG round trips and the imgconv tool on a file and on an archive member.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cfl/cfl.h"
#include "display/sdlptc.h"
#include "tests/display/fixtures.h"

namespace {

// Runs a shell command and collects its stdout. status receives pclose's wait status, so callers
// apply WEXITSTATUS to get the exit code; it is left untouched if popen fails.
std::string run(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  status = pclose(p);
  return out;
}

// Reads at most 1 MiB of the file and decodes it only as PNG.
bool loadFile(const std::string& path, _qelSurface& s) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  Bytes bytes(1 << 20);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  MemStream m(bytes);
  return readPNG(m.stream, s);
}

void writeFile(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

}  // namespace

TEST(SavePng, RoundTripsIndexedAndTrueColour) {
  // The process id in the name keeps concurrent runs from sharing the file.
  const std::string path = "/tmp/qdisplay_save_" + std::to_string(getpid()) + ".png";
  _qelSurface indexed;
  ASSERT_TRUE(indexed.create(3, 2, FORMAT_RGB332));
  ASSERT_TRUE(indexed.clear(0x00FF00));
  ASSERT_TRUE(savePNG(indexed, path.c_str()));
  _qelSurface back;
  ASSERT_TRUE(loadFile(path, back));
  EXPECT_EQ(back.bits(), 8);
  // Saving an RGB332 surface writes an indexed PNG: green is index 0x1C, and its palette entry
  // survives the round trip.
  EXPECT_EQ(pixelByte(back, 2, 1, 0), 0x1C);
  EXPECT_EQ(back.palette()->Data[0x1C], 0x00FF00u);

  _qelSurface rgb;
  ASSERT_TRUE(rgb.create(2, 2, FORMAT_RGB565));
  ASSERT_TRUE(rgb.clear(0xFF0000));
  ASSERT_TRUE(savePNG(rgb, path.c_str()));
  ASSERT_TRUE(loadFile(path, back));
  // A 5-6-5 surface comes back as 24-bit RGB. Only the top 5 bits of each channel are compared,
  // since 5-6-5 dropped the rest.
  EXPECT_EQ(back.bits(), 24);
  ASSERT_TRUE(back.convert(FORMAT_XRGB8888));
  EXPECT_EQ(pixel32(back, 1, 1) & 0xF8F8F8, 0xF80000u);
  unlink(path.c_str());
}

TEST(Imgconv, FileAndArchiveMember) {
  const std::string dir = "/tmp/qdisplay_imgconv_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  TgaLayout params;
  params.width = 2;
  params.height = 2;
  const Bytes tga = makeTga(params, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  writeFile(dir + "/pic.tga", tga);
  const std::string tool = std::string(QTEST_BINARY_DIR) + "/tools/imgconv/imgconv";

  int status = -1;
  // The tool prints size, depth, masks and palette. TGA stores blue first, so the stored bytes 1,
  // 2, 3 read back as 0x030201.
  std::string out = run(tool + " " + dir + "/pic.tga " + dir + "/out.png", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "2x2, 24 bits, masks r 00FF0000 g 0000FF00 b 000000FF a 00000000, palette: no\n");
  _qelSurface back;
  ASSERT_TRUE(loadFile(dir + "/out.png", back));
  ASSERT_TRUE(back.convert(FORMAT_XRGB8888));
  EXPECT_EQ(pixel32(back, 0, 0) & 0xFFFFFF, 0x030201u);

  CFLWriter* w = CFLWriter::create((dir + "/data.dat").c_str());
  ASSERT_NE(w, nullptr);
  w->add("tex\\pic.tga", tga.data(), static_cast<uint32_t>(tga.size()), 1);
  ASSERT_TRUE(w->finish(0));
  // The member is named in upper case and quoted to protect the backslash from the shell; the
  // stored name is lower case.
  out = run(tool + " '" + dir + "/data.dat:TEX\\PIC.TGA' " + dir + "/m.png", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("2x2, 24 bits"), std::string::npos) << out;

  // A missing member is expected to exit with 1, and a wrong argument count with 2.
  run(tool + " " + dir + "/data.dat:tex\\missing.tga " + dir + "/x.png 2>/dev/null", status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  run(tool + " only-one-argument 2>/dev/null", status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}
