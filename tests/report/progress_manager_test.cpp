/*
 * Drives ProgressManager against an in-memory window and a fake clock, reading back each control's
 * value, range, visibility and display count. Values reach the window only through ACTIVECONTROL,
 * which is either a control the window already had or one the manager creates. A created control
 * stays hidden until the set delay has passed, and is hidden once every user counted by
 * CreateControl has released it. Only controls the manager created are destroyed with it.
 */
#include "report/progress_manager.h"

#include <gtest/gtest.h>

#include "platform/ui/window_memory.h"

namespace report {
namespace {

using platform::ControlType;

class ProgressTest : public ::testing::Test {
 protected:
  platform::MemoryWindow window_;
  platform::FakeClock clock_{100000};
};

TEST_F(ProgressTest, WithoutControlUpdateShowsNothing) {
  window_.AddControl(1, ControlType::kProgress);
  ProgressManager pm(&window_, &clock_);
  pm.Update(40);
  EXPECT_EQ(pm.PERCENTILE, 40);
  // With no active control the value is only kept in PERCENTILE, and the window's control is
  // untouched.
  EXPECT_EQ(window_.Progress(1), 0);
  EXPECT_TRUE(window_.Displays().empty());
}

TEST_F(ProgressTest, WindowControlShowsPercentageAndIsLeftInPlace) {
  window_.AddControl(1, ControlType::kProgress);
  {
    ProgressManager pm(&window_, &clock_);
    pm.ACTIVECONTROL = 1;
    pm.Update(37);
    EXPECT_EQ(window_.Progress(1), 37);
    EXPECT_EQ(window_.DisplayCount(1), 1);
    pm.Release();  // no users counted: the window's control stays as it is
    EXPECT_FALSE(window_.Hidden(1));
    EXPECT_TRUE(window_.Enabled(1));
  }
  EXPECT_TRUE(window_.HasControl(1));
}

struct DelayCase {
  int32_t waited;
  uint8_t percentage;
  bool revealed;
};

class ProgressDelay : public ProgressTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(ProgressDelay, HiddenUntilDelayPassedAndAtMost75Percent) {
  const DelayCase& c = GetParam();
  ProgressManager pm(&window_, &clock_);
  pm.SetDelay(200);
  pm.StartClock();
  pm.CreateProgress();
  const int32_t n = pm.ACTIVECONTROL;
  ASSERT_NE(n, 0);
  ASSERT_TRUE(window_.Hidden(n));
  clock_.Advance(c.waited);
  pm.Update(c.percentage);
  EXPECT_EQ(window_.Progress(n), c.percentage);  // the value is set either way
  EXPECT_EQ(!window_.Hidden(n), c.revealed);
  EXPECT_EQ(window_.DisplayCount(n), c.revealed ? 1 : 0);
}

// With a delay of 200, waiting 199 keeps the control hidden and 200 reveals it. After a long wait,
// 75 reveals it but 76 or 100 do not, though the value is set in every case.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressDelay,
                         ::testing::Values(DelayCase{199, 10, false}, DelayCase{200, 10, true},
                                           DelayCase{500, 75, true}, DelayCase{500, 76, false},
                                           DelayCase{500, 100, false}));

TEST_F(ProgressTest, DelayCountsAcrossMidnight) {
  // The clock starts 50 before the day's end, and after 150 it reads 100 into the new day. The
  // elapsed time must count as 150, past the delay of 100, for the control to show.
  clock_.Set(platform::kHundredthsPerDay - 50);
  ProgressManager pm(&window_, &clock_);
  pm.SetDelay(100);
  pm.StartClock();
  pm.CreateProgress();
  clock_.Advance(150);
  pm.Update(20);
  EXPECT_FALSE(window_.Hidden(pm.ACTIVECONTROL));
}

TEST_F(ProgressTest, UpdateFractionNeverMovesBackwards) {
  ProgressManager pm(&window_, &clock_);
  pm.StartProgress();
  const int32_t n = pm.ACTIVECONTROL;
  // 10 × 0.55 = 5.5 shows as 5 on a 0 to 10 range. 0.3 would give 3, below 5, so the value stays.
  // 0.99 gives 9, so the share is cut, not rounded, and each of the three calls counts as a
  // display.
  pm.UpdateFraction(10, 0.55);
  EXPECT_EQ(window_.Progress(n), 5);
  EXPECT_EQ(window_.RangeHigh(n), 10);
  EXPECT_EQ(window_.RangeLow(n), 0);
  pm.UpdateFraction(10, 0.3);
  EXPECT_EQ(window_.Progress(n), 5);
  pm.UpdateFraction(10, 0.99);
  EXPECT_EQ(window_.Progress(n), 9);
  EXPECT_EQ(window_.DisplayCount(n), 3);
}

TEST_F(ProgressTest, UpdateFractionWaitsForDelayThenRevealsAtAnyShare) {
  ProgressManager pm(&window_, &clock_);
  pm.SetDelay(100);
  pm.StartClock();
  pm.CreateProgress();
  const int32_t n = pm.ACTIVECONTROL;
  // Before the delay a fraction sets nothing, not even the value. Once it passes, 90% reveals the
  // control, above the 75% at which Update stops revealing.
  pm.UpdateFraction(100, 0.9);
  EXPECT_EQ(window_.Progress(n), 0);
  EXPECT_TRUE(window_.Hidden(n));
  clock_.Advance(100);
  pm.UpdateFraction(100, 0.9);
  EXPECT_EQ(window_.Progress(n), 90);
  EXPECT_FALSE(window_.Hidden(n));
}

TEST_F(ProgressTest, TwoCreateCallsMakeOneControlHiddenAfterSecondRelease) {
  window_.AddControl(1, ControlType::kString);
  auto pm = std::make_unique<ProgressManager>(&window_, &clock_);
  // The window already holds control 1, so the created one is 2. The second call reuses it and
  // only raises ACTIVECOUNT to 2.
  int32_t first = pm->CreateControl(ControlType::kProgress, 0);
  int32_t second = pm->CreateControl(ControlType::kProgress, 0);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, first);
  EXPECT_EQ(window_.ControlCount(), 2u);
  EXPECT_EQ(pm->ACTIVECOUNT, 2);
  pm->Release();
  EXPECT_FALSE(window_.Hidden(first));
  pm->Release();
  EXPECT_TRUE(window_.Hidden(first));
  EXPECT_FALSE(window_.Enabled(first));
  pm->Release();  // more releases than users change nothing
  EXPECT_EQ(pm->ACTIVECOUNT, 0);
  pm.reset();  // the manager created it, so it destroys it
  EXPECT_FALSE(window_.HasControl(first));
  EXPECT_TRUE(window_.HasControl(1));
}

TEST_F(ProgressTest, StartProgressPositionAndRange) {
  ProgressManager pm(&window_, &clock_);
  const int32_t n = pm.StartProgress();
  ASSERT_NE(n, 0);
  EXPECT_EQ(window_.Type(n), ControlType::kProgress);
  EXPECT_EQ(window_.RangeHigh(n), 100);
  EXPECT_FALSE(window_.Hidden(n));  // no delay: shown at once
  pm.SetPosition(1, 2, 30, 4);
  EXPECT_EQ(window_.Position(n).width, 30);
  pm.SetRangeHigh(65535);
  EXPECT_EQ(window_.RangeHigh(n), 65535);
  window_.SetProgress(n, 50);
  // StartProgress on the manager's existing control returns it again and resets its value from 50
  // to 0.
  EXPECT_EQ(pm.StartProgress(), n);
  EXPECT_EQ(window_.Progress(n), 0);
}

TEST(ProgressNoWindow, OperationsDoNothing) {
  ProgressManager pm;
  EXPECT_EQ(pm.StartProgress(), 0);
  pm.Update(50);
  pm.UpdateFraction(10, 0.5);
  pm.Release();
  EXPECT_EQ(pm.PERCENTILE, 50);
}

}  // namespace
}  // namespace report
