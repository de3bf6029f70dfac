/*
 * Exercises SortedSet, which holds a parent's child rows and hands them back in a named order. Add
 * copies the paired record fields into the cache queue and the order fields into the sort queue.
 * Next restores the next row's paired fields into the record buffers and returns 0, or 5 once no
 * row is left. Reset empties both queues and the delivery count for the next parent. The fixture
 * plays the record buffer with plain members that the pairs point at.
 */
#include "report/sorted_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/values/text.h"
#include "report/sorted_set_step.h"

namespace report {
namespace {

using platform::DecimalField;
using platform::FieldOf;
using platform::Queue;
using platform::RecordLayout;
using platform::StringField;
using platform::ValueType;
using platform::VarRef;

// The item level's record fields and its two queues, as the report uses them.
class SortedSetTest : public ::testing::Test {
 protected:
  SortedSetTest()
      : cache_(RecordLayout{FieldOf("ITEM:LINENO", ValueType::kShort), DecimalField("ITEM:PRICE", 7, 2),
                            StringField("PROD:DESCRIPTION", 50), StringField("PROD:UNITS", 20)}),
        sort_(RecordLayout{FieldOf("INDEX", ValueType::kLong), StringField("PROD:DESCRIPTION", 50),
                           StringField("PROD:UNITS", 20)}) {}

  void SetUp() override { Build("+PROD:Description,+PROD:Units", 0); }

  // Kill first drops the pairs and order of any earlier Build, so a test can rebuild the set with
  // another upper flag over the same queues.
  void Build(const char* order, uint8_t upper) {
    set_.Kill();
    set_.Init(order, &cache_, &sort_);
    set_.AddOrderPair(sort_.Field("PROD:DESCRIPTION"), Desc(), upper);
    set_.AddOrderPair(sort_.Field("PROD:UNITS"), Units(), upper);
    set_.AddPair(cache_.Field("ITEM:LINENO"), VarRef::Short(&line_));
    set_.AddPair(cache_.Field("ITEM:PRICE"), Price());
    set_.AddPair(cache_.Field("PROD:DESCRIPTION"), Desc());
    set_.AddPair(cache_.Field("PROD:UNITS"), Units());
  }

  VarRef Desc() { return VarRef::String(desc_, sizeof desc_); }
  VarRef Units() { return VarRef::String(units_, sizeof units_); }
  VarRef Price() { return VarRef::Decimal(price_, 7, 2); }

  // "Reads" a record into the buffers and adds it.
  int Read(int16_t line, const char* desc, const char* units, const char* price = "1.00") {
    line_ = line;
    Desc().SetText(desc);
    Units().SetText(units);
    Price().SetText(price);
    // untracked_ counts reads but has no pair, to show which fields a delivery leaves alone.
    ++untracked_;
    return set_.Add();
  }

  std::vector<int> DeliverAll() {
    std::vector<int> lines;
    while (set_.Next() == 0) lines.push_back(line_);
    return lines;
  }

  Queue cache_;
  Queue sort_;
  SortedSet set_;
  int16_t line_ = 0;
  char desc_[50];
  char units_[20];
  uint8_t price_[4];
  int32_t untracked_ = 0;  // a record field without a row pair
};

TEST_F(SortedSetTest, EmptyRangeEndsAtOnce) {
  set_.Reset();
  EXPECT_EQ(set_.Next(), 5);
}

TEST_F(SortedSetTest, DescriptionThenUnitsWhateverTheLineNumbers) {
  set_.Reset();
  Read(1, "Widget", "box");
  Read(2, "Anchor", "each");
  Read(3, "Widget", "bag");
  Read(4, "Bolt", "each");
  // Anchor (2) and Bolt (4) come first, then the two Widgets ordered by units: bag (3) before box
  // (1).
  EXPECT_EQ(DeliverAll(), (std::vector<int>{2, 4, 3, 1}));
  EXPECT_EQ(set_.Next(), 5);
}

struct CaseOrder {
  uint8_t upper;
  std::vector<int> expected;
};

class SortedSetCase : public SortedSetTest, public ::testing::WithParamInterface<CaseOrder> {};

// With NCS the order ignores case; without it, upper case sorts first.
TEST_P(SortedSetCase, UpperCaseFlag) {
  Build("+PROD:Description,+PROD:Units", GetParam().upper);
  set_.Reset();
  Read(1, "bolt", "each");
  Read(2, "Widget", "box");
  Read(3, "Anchor", "each");
  EXPECT_EQ(DeliverAll(), GetParam().expected);
  // The record fields get the cached (original) values, not the upper-cased
  // sort values.
  EXPECT_EQ(platform::Clip(Desc().GetText()), GetParam().upper ? "Widget" : "bolt");
}

// Flag 1 compares upper-cased keys, so Anchor, bolt, Widget gives 3, 1, 2. Flag 0 puts capitals
// first, so Anchor, Widget, bolt gives 3, 2, 1.
INSTANTIATE_TEST_SUITE_P(Cases, SortedSetCase,
                         ::testing::Values(CaseOrder{1, {3, 1, 2}}, CaseOrder{0, {3, 2, 1}}));

TEST_F(SortedSetTest, DeliveredRowRestoresExactlyThePairedFields) {
  set_.Reset();
  Read(7, "Widget", "box", "12.34");
  Read(8, "Anchor", "each", "0.99");
  untracked_ = 42;
  ASSERT_EQ(set_.Next(), 0);
  EXPECT_EQ(line_, 8);
  EXPECT_EQ(Price().GetText(), "0.99");
  EXPECT_EQ(platform::Clip(Units().GetText()), "each");
  EXPECT_EQ(untracked_, 42);  // not in a row pair: keeps what the last read left
  ASSERT_EQ(set_.Next(), 0);
  EXPECT_EQ(line_, 7);
  EXPECT_EQ(Price().GetText(), "12.34");
  // NEXTROW counts the rows delivered so far.
  EXPECT_EQ(set_.NEXTROW, 2);
}

TEST_F(SortedSetTest, UnknownOrderNameKeepsRowCachedButNeverDelivers) {
  // No sort field matches PROD:Colour, so Add caches the row, adds no sort row and reports
  // kQueueBadOrder. With the sort queue empty, Next ends at once.
  Build("+PROD:Description,+PROD:Colour", 0);
  set_.Reset();
  EXPECT_EQ(Read(1, "Widget", "box"), platform::kQueueBadOrder);
  EXPECT_EQ(cache_.Count(), 1);
  EXPECT_EQ(sort_.Count(), 0);
  EXPECT_EQ(set_.Next(), 5);
}

TEST_F(SortedSetTest, ResetForgetsThePreviousParent) {
  set_.Reset();
  Read(1, "Widget", "box");
  Read(2, "Anchor", "box");
  ASSERT_EQ(set_.Next(), 0);
  set_.Reset();
  EXPECT_EQ(cache_.Count(), 0);
  EXPECT_EQ(sort_.Count(), 0);
  EXPECT_EQ(set_.NEXTROW, 0);
  EXPECT_EQ(set_.Next(), 5);
  Read(9, "Zed", "box");
  EXPECT_EQ(DeliverAll(), (std::vector<int>{9}));
}

// Sorted, the rows are A, B, C, D with B already delivered. A falls before it and is skipped,
// while C falls after it and comes before D.
TEST_F(SortedSetTest, RowsAddedDuringDeliveryAreSortedInButEarlierOnesAreMissed) {
  set_.Reset();
  Read(1, "B", "x");
  Read(2, "D", "x");
  ASSERT_EQ(set_.Next(), 0);  // B
  Read(3, "A", "x");          // lands among the delivered rows: never delivered
  Read(4, "C", "x");
  // B is not delivered a second time.
  EXPECT_EQ(DeliverAll(), (std::vector<int>{4, 2}));
}

TEST_F(SortedSetTest, InitClipsOrderAndKillReleasesPairs) {
  set_.Kill();
  set_.Init("+PROD:Units   ", &cache_, &sort_);
  // Trailing spaces are clipped from the order text.
  EXPECT_EQ(set_.ORDER, "+PROD:Units");
  ASSERT_NE(set_.ORDERPAIRS, nullptr);
  EXPECT_EQ(set_.ORDERPAIRS->LIST, set_.ORDERPAIRS->KEYFIELDLIST);
  set_.AddPair(cache_.Field(0), VarRef::Short(&line_));
  set_.Kill();
  EXPECT_TRUE(set_.LIST.empty());
  EXPECT_EQ(set_.ORDERPAIRS, nullptr);
  EXPECT_TRUE(set_.ORDER.empty());
}

// The estimate is delivered rows over cached rows: 50 with no set attached, 0 for an empty cache,
// 25 for 1 of 4 and 100 for 4 of 4.
TEST_F(SortedSetTest, StepEstimatorFollowsDelivery) {
  SortedSetStep step;
  VarRef any = VarRef::Short(&line_);
  EXPECT_EQ(step.GetPercentile(any), 50);  // unattached
  step.BS = &set_;
  set_.Reset();
  EXPECT_EQ(step.GetPercentile(any), 0);  // empty cache
  for (int16_t i = 1; i <= 4; ++i) Read(i, "X", "y");
  EXPECT_EQ(step.GetPercentile(any), 0);
  set_.Next();
  EXPECT_EQ(step.GetPercentile(any), 25);
  DeliverAll();
  EXPECT_EQ(step.GetPercentile(any), 100);
}

}  // namespace
}  // namespace report
