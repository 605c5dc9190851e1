// The tunnel part's texture refusals: a layer texture it cannot map (not 8-bit, or smaller than
// the 256x256 it reads) ends the program with status 1 and the reader's message, naming the
// file. Each case runs the part in a child process over a small archive the test writes.
#include "src/parts/tunnel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/parts/part_fixture.h"

namespace {

TEST(TunnelPartDeathTest, RefusesLayerTexturesItCannotMap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<uint8_t> good = flatTga(256, 256, 8, 1);
  const struct {
    const char* what;
    std::vector<uint8_t> layer0, layer1;
    const char* message;
  } cases[] = {
      {"a 24-bit first layer", flatTga(256, 256, 24, 1), good, "^\n error reading file 'tex\\\\layer0\\.tga'\\.\\.\\.$"},
      {"a narrow first layer", flatTga(255, 256, 8, 1), good, "^\n error reading file 'tex\\\\layer0\\.tga'\\.\\.\\.$"},
      {"a short second layer", good, flatTga(256, 200, 8, 1), "^\n error reading file 'tex\\\\layer1\\.tga'\\.\\.\\.$"},
      // The third layer is not in the archive: the image reader's own refusal.
      {"a missing third layer", good, good, "error reading file 'tex\\\\layer2\\.tga'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = testArchivePath("tunnel_part_test");
    ASSERT_TRUE(writeTestArchive(path, {{"tex\\layer0.tga", c.layer0}, {"tex\\layer1.tga", c.layer1}}));
    EXPECT_EXIT(playPartOver(path, tunnelPart), ::testing::ExitedWithCode(1), c.message);
    std::remove(path.c_str());
  }
}

}  // namespace
