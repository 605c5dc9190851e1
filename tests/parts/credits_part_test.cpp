// The credits part as it runs: a quit key during its loop ends the part after that frame with no
// final fade, and images it cannot scroll are refused with the reader's line and status 1. Each
// case runs the part in a child process on the dummy video driver over the built archive (or a
// small one the test writes from it).
#include "src/parts/credits.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cfl/cfl.h"
#include "diag/hrmemio.h"
#include "files/archive.h"
#include "files/members.h"
#include "src/toolkit/cmirellesurface.h"
#include "src/toolkit/displaystate.h"
#include "src/toolkit/multable.h"
#include "tests/parts/part_fixture.h"

namespace {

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

// An archive with the show's background picture and the given images (nullptr: left out).
std::vector<TestMember> creditsArchive(const std::vector<uint8_t>* greetings, const std::vector<uint8_t>* credits) {
  CFL show;
  EXPECT_TRUE(show.open(kShowArchive.c_str()));
  uint32_t size = 0;
  uint8_t* picture = show.loadMember(members::kPictureCredits.name, size);
  EXPECT_NE(picture, nullptr);
  std::vector<TestMember> out = {{members::kPictureCredits.name, std::vector<uint8_t>(picture, picture + (picture ? size : 0))}};
  delete[] picture;
  if (greetings) out.push_back({"tex\\greetz.tga", *greetings});
  if (credits) out.push_back({"tex\\credits2.tga", *credits});
  return out;
}

TEST(CreditsPartDeathTest, RefusesImagesItCannotScroll) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<uint8_t> greetings = flatTga(320, 180, 24, 0x40), credits = flatTga(400, 134, 24, 0x40);
  const std::vector<uint8_t> narrowGreetings = flatTga(319, 100, 24, 0x40), tallGreetings = flatTga(600, 181, 24, 0x40);
  const std::vector<uint8_t> narrowCredits = flatTga(399, 134, 24, 0x40), shortCredits = flatTga(400, 133, 24, 0x40);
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
    const std::string path = testArchivePath("credits_part_test");
    ASSERT_TRUE(writeTestArchive(path, creditsArchive(c.greetings, c.credits)));
    EXPECT_EXIT(playPartOver(path, creditsPart, true), ::testing::ExitedWithCode(1), c.message);
    std::remove(path.c_str());
  }
}

}  // namespace
