// The tunnel part's texture refusals: a layer texture it cannot map (not 8-bit, or smaller than
// the 256x256 it reads) ends the program with status 1 and the reader's message, naming the
// file. Each case runs the part in a child process over a small archive the test writes.
#include "src/parts/tunnel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cfl/cfl.h"
#include "cfl/cflrh.h"
#include "diag/hrmemio.h"
#include "files/archive.h"

namespace {

// An uncompressed TGA of one colour (index 1 for 8 bits, with a two-entry grey colour map).
std::vector<uint8_t> flatTga(int width, int height, int depth) {
  std::vector<uint8_t> f(18, 0);
  const bool mapped = depth == 8;
  f[1] = mapped ? 1 : 0;
  f[2] = mapped ? 1 : 2;
  if (mapped) f[5] = 2, f[7] = 24;
  f[12] = static_cast<uint8_t>(width & 0xFF);
  f[13] = static_cast<uint8_t>(width >> 8);
  f[14] = static_cast<uint8_t>(height & 0xFF);
  f[15] = static_cast<uint8_t>(height >> 8);
  f[16] = static_cast<uint8_t>(depth);
  f[17] = 0x20;
  if (mapped) f.insert(f.end(), {0, 0, 0, 0x80, 0x80, 0x80});
  f.insert(f.end(), static_cast<size_t>(width) * height * (depth / 8), 1);
  return f;
}

void writeArchive(const std::string& path, const std::vector<uint8_t>& layer0, const std::vector<uint8_t>& layer1) {
  CFLWriter* w = CFLWriter::create(path.c_str());
  ASSERT_NE(w, nullptr);
  bool ok = false;
  w->add("tex\\layer0.tga", layer0.data(), static_cast<uint32_t>(layer0.size()), cfl::kNone, &ok);
  ASSERT_TRUE(ok);
  w->add("tex\\layer1.tga", layer1.data(), static_cast<uint32_t>(layer1.size()), cfl::kNone, &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(w->finish(cfl::kNone));
}

void playOver(const std::string& path) {
  setMessageStream(stderr);
  setErrorStream(stderr);
  if (!openArchive(path.c_str())) std::exit(3);
  tunnelPart();
  std::exit(0);
}

TEST(TunnelPartDeathTest, RefusesLayerTexturesItCannotMap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<uint8_t> good = flatTga(256, 256, 8);
  const struct {
    const char* what;
    std::vector<uint8_t> layer0, layer1;
    const char* message;
  } cases[] = {
      {"a 24-bit first layer", flatTga(256, 256, 24), good, "^\n error reading file 'tex\\\\layer0\\.tga'\\.\\.\\.$"},
      {"a narrow first layer", flatTga(255, 256, 8), good, "^\n error reading file 'tex\\\\layer0\\.tga'\\.\\.\\.$"},
      {"a short second layer", good, flatTga(256, 200, 8), "^\n error reading file 'tex\\\\layer1\\.tga'\\.\\.\\.$"},
      // The third layer is not in the archive: the image reader's own refusal.
      {"a missing third layer", good, good, "error reading file 'tex\\\\layer2\\.tga'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = "/tmp/tunnel_part_test_" + std::to_string(getpid()) + ".dat";
    writeArchive(path, c.layer0, c.layer1);
    EXPECT_EXIT(playOver(path), ::testing::ExitedWithCode(1), c.message);
    std::remove(path.c_str());
  }
}

}  // namespace
