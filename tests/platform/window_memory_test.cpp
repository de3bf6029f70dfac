#include "platform/ui/window_memory.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
