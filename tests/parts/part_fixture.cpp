/*
 * Builds small TGA images and uncompressed test archives, and plays one part in a death test's
 * child, exiting with status 3 if setup fails and 0 once the part returns.
 */
#include "tests/parts/part_fixture.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "cfl/cfl.h"
#include "cfl/cflrh.h"
#include "diag/hrmemio.h"
#include "files/archive.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/multable.h"

std::vector<uint8_t> flatTga(int width, int height, int depth, uint8_t fill) {
  const bool mapped = depth == 8;
  const size_t header = 18 + (mapped ? 6 : 0);
  std::vector<uint8_t> f(header + static_cast<size_t>(width) * height * (depth / 8), fill);
  // The vector starts filled with `fill`, so the header bytes must be zeroed before their fields
  // are set.
  std::fill(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(header), 0);
  // TGA colour map type 1 with image type 1 (mapped), or no map with type 2 (true colour), both
  // uncompressed.
  f[1] = mapped ? 1 : 0;
  f[2] = mapped ? 1 : 2;
  if (mapped) {
    f[5] = 2;   // two colour map entries ...
    f[7] = 24;  // ... of 24 bits: black and mid grey
    // Map entry 0 at bytes 18 to 20 stays zero, which is black; entry 1 is grey.
    f[21] = f[22] = f[23] = 0x80;
  }
  // Sizes are stored low byte first: a width of 320 gives 0x40 then 0x01.
  f[12] = static_cast<uint8_t>(width & 0xFF);
  f[13] = static_cast<uint8_t>(width >> 8);
  f[14] = static_cast<uint8_t>(height & 0xFF);
  f[15] = static_cast<uint8_t>(height >> 8);
  f[16] = static_cast<uint8_t>(depth);
  f[17] = 0x20;  // top-down
  return f;
}

std::string testArchivePath(const char* test) {
  return "/tmp/" + std::string(test) + "_" + std::to_string(getpid()) + ".dat";
}

bool writeTestArchive(const std::string& path, const std::vector<TestMember>& members) {
  CFLWriter* w = CFLWriter::create(path.c_str());
  EXPECT_NE(w, nullptr) << path;
  if (!w) return false;
  for (const TestMember& m : members) {
    // ok starts false, so a member counts as failed unless add reports success, and the first
    // failure stops writing before finish.
    bool ok = false;
    w->add(m.name.c_str(), m.bytes.data(), static_cast<uint32_t>(m.bytes.size()), cfl::kNone, &ok);
    EXPECT_TRUE(ok) << m.name;
    if (!ok) return false;
  }
  const bool finished = w->finish(cfl::kNone);
  EXPECT_TRUE(finished) << path;
  return finished;
}

void playPartOver(const std::string& path, void (*part)(), bool video) {
  setMessageStream(stderr);
  setErrorStream(stderr);
  if (video) {
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) std::exit(3);
    setupMulTable();
    if (!initDecruncher()) std::exit(3);
  }
  // SDL, the table and the decruncher come first, then the archive is opened, and only after that
  // is the screen set up.
  if (!openArchive(path.c_str())) std::exit(3);
  if (video) setupVideo(320, 200, false, false);
  part();
  std::exit(0);
}
