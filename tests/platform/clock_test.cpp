#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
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

namespace {
int g_idleCalls = 0;
}  // namespace

// Pause holds the reading; a wait holds too, on the idle hook, until the pause ends; then the
// reading goes on from where it stopped. Switching modes never jumps.
TEST(RealClock, PauseHoldsTheReadingAndTheWait) {
  clockSetMode(ClockMode::Real);
  clockSetNow(5000);
  clockSetPaused(true);
  const uint32_t held = timeGetTime();
  timespec ts{0, 20000000L};
  nanosleep(&ts, nullptr);
  EXPECT_EQ(timeGetTime(), held);
  g_idleCalls = 0;
  clockSetIdleHook([](void*) {
    if (++g_idleCalls == 3) clockSetPaused(false);  // the third look at the keys resumes
  }, nullptr);
  waitUntil(held + 5);
  EXPECT_EQ(g_idleCalls, 3);
  EXPECT_FALSE(clockPaused());
  const uint32_t after = timeGetTime();
  EXPECT_GE(after, held + 5);
  EXPECT_LT(after, held + 100);  // the 20 ms and more of pause are not counted
  clockSetIdleHook(nullptr, nullptr);

  clockSwitchMode(ClockMode::Virtual);
  const uint32_t v = timeGetTime();
  EXPECT_GE(v, after);
  EXPECT_LT(v, after + 50);
  waitUntil(v + 1000);
  EXPECT_EQ(timeGetTime(), v + 1000);
  clockSwitchMode(ClockMode::Real);
  EXPECT_GE(timeGetTime(), v + 1000);
  EXPECT_LT(timeGetTime(), v + 1050);
}

namespace {
std::atomic<int> g_midWaitIdleCalls{0};
}  // namespace

// A pause that begins while a wait has handed over (in a browser the page's pause button runs
// then) holds that wait on the idle hook too: the reading stands still from the pause, so a wait
// that went on looking at it would never end.
TEST(RealClock, PauseBegunDuringAWaitHoldsIt) {
  clockSetMode(ClockMode::Real);
  clockSetNow(1000);
  g_midWaitIdleCalls = 0;
  clockSetIdleHook([](void*) {
    if (++g_midWaitIdleCalls == 3) clockSetPaused(false);
  }, nullptr);
  const uint32_t deadline = timeGetTime() + 40;
  std::thread pauser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    clockSetPaused(true);
    // Without the hold the wait never ends: end the pause from here so the test fails instead.
    for (int i = 0; i < 200 && g_midWaitIdleCalls == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (g_midWaitIdleCalls == 0) clockSetPaused(false);
  });
  waitUntil(deadline);
  pauser.join();
  EXPECT_EQ(g_midWaitIdleCalls, 3);
  EXPECT_FALSE(clockPaused());
  EXPECT_TRUE(deadlineReached(timeGetTime(), deadline));
  clockSetIdleHook(nullptr, nullptr);
}
