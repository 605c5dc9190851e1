#include "platform/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct VirtualClock : testing::Test {
  void SetUp() override { clockSetMode(ClockMode::Virtual); }
  void TearDown() override { clockSetMode(ClockMode::Real); }
};

TEST(Deadline, SignedDifferenceAcrossTheWraps) {
  // 10 ms before the wrap with a 33 ms frame: the deadline is 23 after the wrap.
  uint32_t start = 0xFFFFFFF6u;
  uint32_t deadline = start + 33;
  EXPECT_EQ(deadline, 23u);
  EXPECT_FALSE(deadlineReached(start, deadline));
  EXPECT_FALSE(deadlineReached(0xFFFFFFFFu, deadline));
  EXPECT_FALSE(deadlineReached(22, deadline));
  EXPECT_TRUE(deadlineReached(23, deadline));
  // Across the sign boundary the frame is still paced in full.
  start = 0x7FFFFFF0u;
  deadline = start + 33;
  EXPECT_FALSE(deadlineReached(start, deadline));
  EXPECT_FALSE(deadlineReached(0x80000010u, deadline));
  EXPECT_TRUE(deadlineReached(0x80000011u, deadline));
  // A frame already late does not wait.
  EXPECT_TRUE(deadlineReached(1000, 990));
}

TEST_F(VirtualClock, WaitsAdvanceExactlyAndPumpTheNewTime) {
  std::vector<uint32_t> pumped;
  int h = clockAddPumpHook([](uint32_t now, void* user) {
    static_cast<std::vector<uint32_t>*>(user)->push_back(now);
  }, &pumped);

  clockSetNow(0xFFFFFFF6u);
  EXPECT_TRUE(pumped.empty());
  uint32_t deadline = timeGetTime() + 33;
  waitUntil(deadline);
  EXPECT_EQ(timeGetTime(), 23u);
  waitUntil(10);  // already late: no wait, no pump
  EXPECT_EQ(timeGetTime(), 23u);
  spinStep();
  spinStep();
  EXPECT_EQ(timeGetTime(), 25u);
  clockSetNow(0x7FFFFFF0u);
  waitUntil(0x7FFFFFF0u + 33);
  EXPECT_EQ(timeGetTime(), 0x80000011u);
  EXPECT_EQ(pumped, (std::vector<uint32_t>{23u, 24u, 25u, 0x80000011u}));

  clockRemovePumpHook(h);
  waitUntil(timeGetTime() + 5);
  EXPECT_EQ(pumped.size(), 4u);
}

TEST(RealClock, WaitNeverReturnsEarlyAcrossTheWrap) {
  clockSetMode(ClockMode::Real);
  clockSetNow(0xFFFFFFF6u);
  uint32_t start = timeGetTime();
  uint32_t deadline = start + 33;
  waitUntil(deadline);
  uint32_t end = timeGetTime();
  EXPECT_TRUE(deadlineReached(end, deadline));
  EXPECT_GE(end - start, 33u);
  // Late frame: returns at once.
  uint32_t before = timeGetTime();
  waitUntil(before - 100);
  EXPECT_LT(timeGetTime() - before, 5u);
}

}  // namespace
