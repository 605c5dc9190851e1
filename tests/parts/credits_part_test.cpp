// The credits part as it runs: a quit key during its loop ends the part after that frame with no
// final fade, and images it cannot scroll are refused with the reader's line and status 1. Each
// case runs the part in a child process on the dummy video driver over the built archive (or a
// small one the test writes from it).
#include "src/parts/credits.h"

#include <SDL/SDL.h>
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
#include "files/members.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/multable.h"

namespace {

const std::string kShowArchive = QTEST_BINARY_DIR "/quillimar20.dat";

// The show's state up to the credits: brightness table, decruncher, archive and video.
void setUpShow(const std::string& archive) {
  setMessageStream(stderr);
  setErrorStream(stderr);
  if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) std::exit(3);
  setupMulTable();
  if (!initDecruncher() || !openArchive(archive.c_str())) std::exit(3);
  setupVideo(320, 200, false, false);
}

// Presents so far, and the count when the quit was sent (-1: not yet).
int g_presents = 0;
int g_quitAt = -1;
constexpr int kQuitAfter = 60;  // well inside the loop: the opening cross-fade is 22 frames

void countPresent(const _qelSurface&) {
  if (++g_presents == kQuitAfter) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    g_quitAt = g_presents;
  }
}

void quitDuringTheLoop() {
  setUpShow(kShowArchive);
  CMirelleSurface::setPresentHook(countPresent);
  creditsPart();
  std::fprintf(stderr, "quit at %d, presents after it %d\n", g_quitAt, g_presents - g_quitAt);
  std::exit(0);
}

TEST(CreditsPartDeathTest, QuitEndsTheLoopAndSkipsTheFinalFade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Without the skip the final fade would present 128 more frames.
  EXPECT_EXIT(quitDuringTheLoop(), ::testing::ExitedWithCode(0), "quit at 60, presents after it 0\n");
}

// An uncompressed 24-bit TGA of one colour.
std::vector<uint8_t> flatTga(int width, int height) {
  std::vector<uint8_t> f(18, 0);
  f[2] = 2;
  f[12] = static_cast<uint8_t>(width & 0xFF);
  f[13] = static_cast<uint8_t>(width >> 8);
  f[14] = static_cast<uint8_t>(height & 0xFF);
  f[15] = static_cast<uint8_t>(height >> 8);
  f[16] = 24;
  f[17] = 0x20;
  f.insert(f.end(), static_cast<size_t>(width) * height * 3, 0x40);
  return f;
}

// An archive with the show's background picture and the given images (nullptr: left out).
void writeArchive(const std::string& path, const std::vector<uint8_t>* greetings,
                  const std::vector<uint8_t>* credits) {
  CFL show;
  ASSERT_TRUE(show.open(kShowArchive.c_str()));
  uint32_t size = 0;
  uint8_t* picture = show.loadMember(members::kPictureCredits.name, size);
  ASSERT_NE(picture, nullptr);
  CFLWriter* w = CFLWriter::create(path.c_str());
  ASSERT_NE(w, nullptr);
  bool ok = false;
  w->add(members::kPictureCredits.name, picture, size, cfl::kNone, &ok);
  delete[] picture;
  ASSERT_TRUE(ok);
  if (greetings) {
    w->add("tex\\greetz.tga", greetings->data(), static_cast<uint32_t>(greetings->size()), cfl::kNone, &ok);
    ASSERT_TRUE(ok);
  }
  if (credits) {
    w->add("tex\\credits2.tga", credits->data(), static_cast<uint32_t>(credits->size()), cfl::kNone, &ok);
    ASSERT_TRUE(ok);
  }
  ASSERT_TRUE(w->finish(cfl::kNone));
}

void playOver(const std::string& path) {
  setUpShow(path);
  creditsPart();
  std::exit(0);
}

TEST(CreditsPartDeathTest, RefusesImagesItCannotScroll) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<uint8_t> greetings = flatTga(320, 180), credits = flatTga(400, 134);
  const std::vector<uint8_t> narrowGreetings = flatTga(319, 100), tallGreetings = flatTga(600, 181);
  const std::vector<uint8_t> narrowCredits = flatTga(399, 134), shortCredits = flatTga(400, 133);
  const char* const greetingsLine = "\n coudn't read file 'tex\\\\greetz\\.tga'!";
  const char* const creditsLine = "\n coudn't read file 'tex\\\\credits2\\.tga'!";
  const struct {
    const char* what;
    const std::vector<uint8_t>* greetings;
    const std::vector<uint8_t>* credits;
    const char* message;
  } cases[] = {
      {"no greetings", nullptr, &credits, greetingsLine},
      {"greetings 319 wide", &narrowGreetings, &credits, greetingsLine},
      {"greetings 181 high", &tallGreetings, &credits, greetingsLine},
      {"no credits", &greetings, nullptr, creditsLine},
      {"credits 399 wide", &greetings, &narrowCredits, creditsLine},
      {"credits 133 high", &greetings, &shortCredits, creditsLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = "/tmp/credits_part_test_" + std::to_string(getpid()) + ".dat";
    writeArchive(path, c.greetings, c.credits);
    EXPECT_EXIT(playOver(path), ::testing::ExitedWithCode(1), c.message);
    std::remove(path.c_str());
  }
}

}  // namespace
