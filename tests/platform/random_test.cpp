#include "platform/random.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Numbers 0, 1 and 999 after seeding, as the Linux C library's rand gives them; the seeds
// from 2^31 up take the signed path of the seeding.
TEST(Random, KnownNumbersOfSeeds) {
  struct Case {
    uint32_t seed;
    int32_t first, second, thousandth;
  };
  const Case cases[] = {
      {1u, 1804289383, 846930886, 1143565421},
      {7u, 1045618677, 1863967299, 1850767143},
      {2147483647u, 1065668062, 2142264300, 1698607095},
      {2147483648u, 1336741213, 1210407648, 193932953},
      {4294967295u, 254925627, 1205188300, 1892540048},
  };
  for (const Case& c : cases) {
    randomSeed(c.seed);
    int32_t got[1000];
    for (int32_t& g : got) g = randomNext();
    EXPECT_EQ(got[0], c.first) << "seed " << c.seed;
    EXPECT_EQ(got[1], c.second) << "seed " << c.seed;
    EXPECT_EQ(got[999], c.thousandth) << "seed " << c.seed;
  }
}

TEST(Random, SeedZeroIsSeedOne) {
  randomSeed(0);
  const int32_t a = randomNext(), b = randomNext();
  randomSeed(1);
  EXPECT_EQ(randomNext(), a);
  EXPECT_EQ(randomNext(), b);
}

#ifdef __GLIBC__
// Where the C library is the one the generator follows, long runs match its rand exactly.
TEST(Random, FollowsTheCLibrarysRand) {
  for (uint32_t seed : {3u, 99u, 4321u, 1734567890u, 3000000000u}) {
    srand(seed);
    randomSeed(seed);
    for (int i = 0; i < 200000; ++i) {
      const int want = rand();
      ASSERT_EQ(randomNext(), want) << "seed " << seed << ", number " << i;
    }
  }
}
#endif

}  // namespace
