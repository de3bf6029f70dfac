/*
 * Checks the integer and string step estimators. SetLimit takes the two ends of a range, and
 * GetPercentile says how far along it a value lies, as 0 to 100, clamping values outside and
 * accepting limits in either order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files/step_integer.h"
#include "platform/files/step_string.h"

namespace platform {
namespace {

struct IntCase {
  int32_t low, high, value;
  uint8_t pct;
};

TEST(IntegerStepEstimatorTest, PercentOfTheWay) {
  // 199 in 100..200 gives 99, so the result is truncated rather than rounded. In 200..100 the
  // range runs downward, so 150 is 50 and 100 is the end at 100. Equal limits give 100 at the
  // limit and 0 below it, and -50..50 at 0 gives 50.
  const IntCase cases[] = {
      {100, 200, 100, 0},   {100, 200, 150, 50},  {100, 200, 199, 99},
      {100, 200, 200, 100}, {100, 200, 50, 0},    {100, 200, 900, 100},
      {200, 100, 150, 50},  {200, 100, 100, 100},  // descending
      {7, 7, 7, 100},       {7, 7, 6, 0},         {-50, 50, 0, 50},
  };
  for (const IntCase& c : cases) {
    IntegerStepEstimator step;
    int32_t low = c.low, high = c.high, value = c.value;
    step.SetLimit(VarRef::Long(&low), VarRef::Long(&high));
    EXPECT_EQ(step.GetPercentile(VarRef::Long(&value)), c.pct)
        << c.low << ".." << c.high << " at " << c.value;
  }
  IntegerStepEstimator step;
  // With no limits set and an empty reference, the answer is 0.
  EXPECT_EQ(step.GetPercentile(VarRef{}), 0);
}

struct TextCase {
  const char* low;
  const char* high;
  const char* value;
  int min_pct, max_pct;
};

TEST(StringStepEstimatorTest, PercentOfTheWayThroughTheAlphabet) {
  // String positions are approximate, so each case gives a band. In A..Z, "M" lands at 45 to 50,
  // while Z..A puts it at 50 to 55. Names outside SMITH..SMYTHE clamp to 0 or 100.
  const TextCase cases[] = {
      {"A", "Z", "A", 0, 0},
      {"A", "Z", "Z", 100, 100},
      {"A", "Z", "M", 45, 50},
      {"SMITH", "SMYTHE", "SMITH", 0, 0},
      {"SMITH", "SMYTHE", "SMOOT", 30, 45},  // shared "SM" skipped
      {"SMITH", "SMYTHE", "ADAMS", 0, 0},
      {"SMITH", "SMYTHE", "TAYLOR", 100, 100},
      {"Z", "A", "M", 50, 55},  // descending
      {"ABC", "ABC", "ABC", 100, 100},
      {"ABC", "ABC  ", "ABC", 100, 100},  // trailing blanks ignored
  };
  for (const TextCase& c : cases) {
    char low[10], high[10], value[10];
    StringStepEstimator step;
    VarRef l = VarRef::String(low, sizeof low), h = VarRef::String(high, sizeof high),
           v = VarRef::String(value, sizeof value);
    l.SetText(c.low);
    h.SetText(c.high);
    v.SetText(c.value);
    step.SetLimit(l, h);
    const int pct = step.GetPercentile(v);
    EXPECT_GE(pct, c.min_pct) << c.low << ".." << c.high << " at " << c.value;
    EXPECT_LE(pct, c.max_pct) << c.low << ".." << c.high << " at " << c.value;
  }
}

}  // namespace
}  // namespace platform
