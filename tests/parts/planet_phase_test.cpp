// The planet part's phases: the film phase lasts until module 2's flag 2, the scene alone until
// flag 18. Masks are written with the flag numbers as literals, so a point moved in the sync table
// fails here.
#include <gtest/gtest.h>

#include <cstdint>

#include "src/parts/planet_math.h"

namespace {

TEST(PlanetPhase, SwitchesOnFlag2AndEndsOnFlag18) {
  const struct {
    const char* what;
    uint32_t flags;
    PlanetPhase want;
  } cases[] = {
      {"no flag", 0u, PlanetPhase::Film},
      {"the strobe and the flash (0, 1)", 0x3u, PlanetPhase::Film},
      {"flag 2", 1u << 2, PlanetPhase::Blur},
      {"flag 2 with the film's flags", 0x7u, PlanetPhase::Blur},
      {"the logos and flashes (3..17) without 2", 0x3FFF8u, PlanetPhase::Film},
      {"flags 2..17", 0x3FFFCu, PlanetPhase::Blur},
      {"flag 18", 1u << 18, PlanetPhase::Done},
      {"flag 18 with all the others", 0x7FFFFu, PlanetPhase::Done},
      {"flag 19, another part's", 1u << 19, PlanetPhase::Film},
  };
  for (const auto& c : cases) EXPECT_EQ(planetPhase(c.flags), c.want) << c.what;
}

}  // namespace
