#include "platform/ui/window_memory.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

#include "platform/ui/window_clock.h"

namespace platform {
namespace {

TEST(MemoryWindowTest, CreatesWithNextFreeNumberAndRecordsDisplays) {
  MemoryWindow w;
  w.AddControl(1, ControlType::kProgress);
  w.AddControl(4, ControlType::kButton);
  int32_t n = w.CreateControl(ControlType::kString, 0);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(w.Type(n), ControlType::kString);
  w.SetText(n, "37% Complete");
  w.Hide(n);
  w.Display(n);
  w.Unhide(n);
  w.Display(n);
  ASSERT_EQ(w.Displays().size(), 2u);
  EXPECT_TRUE(w.Displays()[0].state.hidden);
  EXPECT_FALSE(w.Displays()[1].state.hidden);
  EXPECT_EQ(w.Displays()[1].state.text, "37% Complete");
  EXPECT_EQ(w.DisplayCount(n), 2);
  EXPECT_TRUE(w.DestroyControl(n));
  EXPECT_FALSE(w.DestroyControl(n));
  EXPECT_EQ(w.CreateControl(ControlType::kProgress, 0), 5);
}

TEST(MemoryWindowTest, MissingControlsAreIgnored) {
  MemoryWindow w;
  w.SetProgress(9, 50);
  w.Display(9);
  EXPECT_EQ(w.Type(9), ControlType::kNone);
  EXPECT_EQ(w.Progress(9), 0);
  EXPECT_TRUE(w.Displays().empty());
  EXPECT_EQ(w.ControlCount(), 0u);
}

TEST(ClockTest, ElapsedWrapsAtMidnight) {
  FakeClock c(kHundredthsPerDay - 50);
  int32_t start = c.Now();
  c.Advance(100);
  EXPECT_EQ(c.Now(), 50);
  EXPECT_EQ(ElapsedHundredths(start, c.Now()), 100);
  EXPECT_EQ(ElapsedHundredths(10, 30), 20);
  int32_t now = SystemClock::Instance().Now();
  EXPECT_GE(now, 1);
  EXPECT_LE(now, kHundredthsPerDay);
}

// The system clock keeps the local time of day from one second to the next
// (it works the local time out once per second): many readings in a row
// agree with the local time taken apart independently and never go back.
TEST(ClockTest, SystemClockFollowsLocalTimeOfDay) {
  auto seconds_now = [] {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);  // the clock the platform clock reads
    return static_cast<std::time_t>(tv.tv_sec);
  };
  int32_t previous = SystemClock::Instance().Now();
  for (int i = 0; i < 2000; ++i) {
    const std::time_t before = seconds_now();
    const int32_t now = SystemClock::Instance().Now();
    const std::time_t after = seconds_now();
    std::tm local{};
    localtime_r(&before, &local);
    const int32_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    if (before == after) {
      EXPECT_EQ((now - 1) / 100, seconds) << i;
    }
    if (seconds != 0) {
      EXPECT_GE(now, previous) << "no step back within a day";
    }
    previous = now;
    if (i % 500 == 0) usleep(400000);  // cross a few second boundaries
  }
}

}  // namespace
}  // namespace platform
