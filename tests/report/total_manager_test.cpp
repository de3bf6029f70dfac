/*
 * Checks TotalManager and the SumTotal it uses. A total is added with a name, a kind, a target and
 * a source. AddTotal zeroes the target, stores the name padded to kTotalIdLength, and refuses a
 * bad kind or a name already present. TakeAll goes through the totals in ascending name order,
 * asks the owner's ValidateTotal whether to admit the current record, and updates only admitted
 * targets. ResetAll and EndAll notify the owner in that same order. A rollup is a second manager
 * whose sources are the first manager's targets, so the first must be complete before the second
 * takes.
 */
#include "report/total_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/values/decimal.h"
#include "platform/values/text.h"
#include "report/totals.h"

namespace report {
namespace {

using platform::VarRef;

// Records every call and admits what `admit` allows.
class RecordingProcessor : public TotalProcessor {
 public:
  // Logs the clipped name and keeps the padded one as given. With no admit function, every record
  // is admitted.
  uint8_t ValidateTotal(std::string_view name) override {
    ids.emplace_back(name);
    log.push_back("validate " + std::string(platform::Clip(name)));
    return admit ? admit(name) : 1;
  }
  void TotalReset(std::string_view name) override { log.push_back("reset " + std::string(platform::Clip(name))); }
  void TotalEnded(std::string_view name) override { log.push_back("ended " + std::string(platform::Clip(name))); }

  std::function<uint8_t(std::string_view)> admit;
  std::vector<std::string> log;
  std::vector<std::string> ids;
};

class TotalsTest : public ::testing::Test {
 protected:
  void SetUp() override { mgr_.Init(&owner_); }
  RecordingProcessor owner_;
  TotalManager mgr_;
};

TEST_F(TotalsTest, TakenInAscendingNameOrderNotDeclarationOrder) {
  int32_t order_count = 0;
  uint8_t avg[4];
  double amount = 0;
  ASSERT_EQ(mgr_.AddTotal("Order Count", TotalKind::kCount, VarRef::Long(&order_count), VarRef::Long(&order_count)),
            kTotalOk);
  ASSERT_EQ(mgr_.AddTotal("Average Order Amount", TotalKind::kAverage, VarRef::Decimal(avg, 7, 2),
                          VarRef::Real(&amount)),
            kTotalOk);
  mgr_.TakeAll();
  // Average Order Amount is validated first although it was added second.
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"validate Average Order Amount", "validate Order Count"}));
  // The owner sees IDs as stored: 255 characters, space padded.
  ASSERT_EQ(owner_.ids.size(), 2u);
  EXPECT_EQ(owner_.ids[0].size(), kTotalIdLength);
  EXPECT_TRUE(TotalNameIs(owner_.ids[0], "Average Order Amount"));
  // Name matching is case-sensitive.
  EXPECT_FALSE(TotalNameIs(owner_.ids[0], "average order amount"));
}

// B is added first but A comes first by name, so when the hook runs for B, a already holds 1.
TEST_F(TotalsTest, HookSeesEarlierNamedTargetsAlreadyUpdated) {
  int32_t a = 0;
  int32_t b = 0;
  mgr_.AddTotal("B second", TotalKind::kCount, VarRef::Long(&b), VarRef::Long(&b));
  mgr_.AddTotal("A first", TotalKind::kCount, VarRef::Long(&a), VarRef::Long(&a));
  int32_t a_seen = -1;
  owner_.admit = [&](std::string_view name) -> uint8_t {
    if (TotalNameIs(name, "B second")) a_seen = a;
    return 1;
  };
  mgr_.TakeAll();
  EXPECT_EQ(a_seen, 1);
}

TEST_F(TotalsTest, TargetsStartAtZeroWhenAdded) {
  int32_t count = 99;
  uint8_t sum[4];
  VarRef sum_ref = VarRef::Decimal(sum, 7, 2);
  sum_ref.SetReal(55.5);
  double src = 1;
  mgr_.AddTotal("Count", TotalKind::kCount, VarRef::Long(&count), VarRef::Long(&count));
  mgr_.AddTotal("Sum", TotalKind::kSum, sum_ref, VarRef::Real(&src));
  // AddTotal zeroed both targets, so the 99 and the 55.50 are gone.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(sum_ref.GetText(), "0.00");
}

struct FilterCase {
  const char* name;
  TotalKind kind;
  std::vector<double> values;
  const char* expected;  // target as text, DECIMAL(7,2)
};

class TotalKinds : public ::testing::TestWithParam<FilterCase> {};

// Every kind over a source, admitting only positive values.
TEST_P(TotalKinds, FilteredTakes) {
  const FilterCase& c = GetParam();
  RecordingProcessor owner;
  TotalManager mgr;
  mgr.Init(&owner);
  double source = 0;
  uint8_t target[4];
  VarRef target_ref = VarRef::Decimal(target, 7, 2);
  // Admits only positive sources; 0 and negative values are refused.
  owner.admit = [&](std::string_view) -> uint8_t { return source > 0 ? 1 : 0; };
  ASSERT_EQ(mgr.AddTotal("T", c.kind, target_ref, VarRef::Real(&source)), kTotalOk);
  for (double v : c.values) {
    source = v;
    mgr.TakeAll();
  }
  EXPECT_EQ(target_ref.GetText(), c.expected) << c.name;
}

// Counting 1 and 2 gives 2, and the sum is 1.25 + 2.5 = 3.75. The average is (10 + 20) / 2 = 15,
// dividing by the two admitted values, not four. With none admitted it stays 0.00. (10 + 10.01) /
// 2 = 10.005 rounds to 10.01, and a minimum over positives stays at the zeroed start.
INSTANTIATE_TEST_SUITE_P(
    Cases, TotalKinds,
    ::testing::Values(FilterCase{"count admitted", TotalKind::kCount, {1, -1, 2, 0}, "2.00"},
                      FilterCase{"count none admitted", TotalKind::kCount, {-1, 0}, "0.00"},
                      FilterCase{"sum admitted", TotalKind::kSum, {1.25, -5, 2.5}, "3.75"},
                      FilterCase{"average divides by admitted", TotalKind::kAverage, {10, -100, 20, 0}, "15.00"},
                      FilterCase{"average none admitted", TotalKind::kAverage, {-1, -2}, "0.00"},
                      FilterCase{"average rounds up", TotalKind::kAverage, {10.0, 10.01}, "10.01"},
                      FilterCase{"maximum", TotalKind::kMaximum, {3, 7.5, 2}, "7.50"},
                      FilterCase{"minimum over positives stays 0", TotalKind::kMinimum, {3, 7.5, 2}, "0.00"}));

// Maximum and minimum compare with the target's zeroed start, not the first value. A maximum over
// negatives therefore stays 0.00, while the minimum reaches -7.25.
TEST_F(TotalsTest, MaximumOverNegativesStaysZeroMinimumGoesBelow) {
  double source = 0;
  uint8_t max[4];
  uint8_t min[4];
  VarRef max_ref = VarRef::Decimal(max, 7, 2);
  VarRef min_ref = VarRef::Decimal(min, 7, 2);
  mgr_.AddTotal("Max", TotalKind::kMaximum, max_ref, VarRef::Real(&source));
  mgr_.AddTotal("Min", TotalKind::kMinimum, min_ref, VarRef::Real(&source));
  for (double v : {-3.0, -1.5, -7.25}) {
    source = v;
    mgr_.TakeAll();
  }
  EXPECT_EQ(max_ref.GetText(), "0.00");
  EXPECT_EQ(min_ref.GetText(), "-7.25");
}

TEST_F(TotalsTest, NegativeAverageRoundsAwayFromZero) {
  double source = 0;
  uint8_t avg[4];
  VarRef avg_ref = VarRef::Decimal(avg, 7, 2);
  mgr_.AddTotal("Avg", TotalKind::kAverage, avg_ref, VarRef::Real(&source));
  // (-10 - 10.01) / 2 = -10.005 is stored as -10.01.
  for (double v : {-10.0, -10.01}) {
    source = v;
    mgr_.TakeAll();
  }
  EXPECT_EQ(avg_ref.GetText(), "-10.01");
}

TEST_F(TotalsTest, AverageIntoRealAndIntegerTargets) {
  uint16_t items = 0;
  double per_order = 0;
  uint16_t rounded = 0;
  // The same average of 1 and 2 keeps 1.5 in a REAL target and becomes 2 in a USHORT one.
  mgr_.AddTotal("Items Per Order", TotalKind::kAverage, VarRef::Real(&per_order), VarRef::Ushort(&items));
  mgr_.AddTotal("Rounded", TotalKind::kAverage, VarRef::Ushort(&rounded), VarRef::Ushort(&items));
  for (uint16_t v : {1, 2}) {
    items = v;
    mgr_.TakeAll();
  }
  EXPECT_DOUBLE_EQ(per_order, 1.5);
  EXPECT_EQ(rounded, 2);  // 1.5 rounds half away from zero
}

TEST_F(TotalsTest, ResetAndEndNotifyInOrderAndResetClearsTargets) {
  int32_t count = 0;
  double source = 4;
  double avg = 0;
  // A count only counts admitted takes, so its target doubles as its source here.
  mgr_.AddTotal("Zeta", TotalKind::kCount, VarRef::Long(&count), VarRef::Long(&count));
  mgr_.AddTotal("Alpha", TotalKind::kAverage, VarRef::Real(&avg), VarRef::Real(&source));
  mgr_.TakeAll();
  mgr_.TakeAll();
  EXPECT_EQ(count, 2);
  owner_.log.clear();
  // Ending leaves values as they are. Both calls notify in name order, Alpha before Zeta.
  mgr_.EndAll();
  EXPECT_EQ(count, 2);  // ending changes nothing
  mgr_.ResetAll();
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"ended Alpha", "ended Zeta", "reset Alpha", "reset Zeta"}));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(avg, 0);
  // The average's private sum was reset too.
  source = 1;
  mgr_.TakeAll();
  EXPECT_EQ(avg, 1);
  EXPECT_EQ(count, 1);
}

TEST_F(TotalsTest, BadKindsDuplicatesAndUnknownNames) {
  int32_t t = 7;
  // Kinds 0 and 6 are refused with kTotalBadKind, and the target is not touched.
  EXPECT_EQ(mgr_.AddTotal("X", uint8_t{0}, VarRef::Long(&t), VarRef::Long(&t)), kTotalBadKind);
  EXPECT_EQ(mgr_.AddTotal("X", uint8_t{6}, VarRef::Long(&t), VarRef::Long(&t)), kTotalBadKind);
  EXPECT_EQ(t, 7);  // refused totals leave the target alone
  EXPECT_EQ(mgr_.AddTotal("X", TotalKind::kCount, VarRef::Long(&t), VarRef::Long(&t)), kTotalOk);
  // Padded to the stored length, "X  " is the same ID as "X", so it is a duplicate and the queue
  // keeps one entry.
  EXPECT_EQ(mgr_.AddTotal("X  ", TotalKind::kSum, VarRef::Long(&t), VarRef::Long(&t)), kTotalDuplicateName);
  EXPECT_EQ(mgr_.TTLQ->size(), 1u);
  EXPECT_EQ(mgr_.TakeOne("Y"), kTotalNotFound);
  EXPECT_EQ(mgr_.ResetOne("Y"), kTotalNotFound);
  EXPECT_EQ(mgr_.EndOne("Y"), kTotalNotFound);
  EXPECT_EQ(mgr_.TakeOne("X"), kTotalOk);
  EXPECT_EQ(t, 1);
}

TEST_F(TotalsTest, LongNamesAreCutTo255) {
  std::string long_name(300, 'n');
  int32_t t = 0;
  ASSERT_EQ(mgr_.AddTotal(long_name, TotalKind::kCount, VarRef::Long(&t), VarRef::Long(&t)), kTotalOk);
  // The stored ID is the first 255 characters. TakeOne still finds it from the full 300-character
  // name.
  EXPECT_EQ((*mgr_.TTLQ)[0].ID, std::string(255, 'n'));
  EXPECT_EQ(mgr_.TakeOne(long_name), kTotalOk);  // found under its cut name
  EXPECT_EQ(t, 1);
}

// A DECIMAL(7,2) holds at most 99999.99. 60000 fits, while 120000 is clamped to 99999.99 and
// counted as one clamped take.
TEST_F(TotalsTest, OverflowIsClampedAndCounted) {
  double source = 60000;
  uint8_t sum[4];
  VarRef sum_ref = VarRef::Decimal(sum, 7, 2);
  mgr_.AddTotal("Sum", TotalKind::kSum, sum_ref, VarRef::Real(&source));
  mgr_.TakeAll();
  EXPECT_EQ(mgr_.ClampedTakes(), 0);
  mgr_.TakeAll();
  EXPECT_EQ(sum_ref.GetText(), "99999.99");
  EXPECT_EQ(mgr_.ClampedTakes(), 1);
}

// A sum into a packed decimal goes on scaled integers where it can; it must
// store what the double route (target + source as doubles, stored back)
// stores, bytes and result: at the shortcut's bound, with cancellation,
// clamping, zero from opposite values, other places, an integer source, an
// invalid source, and random values of every magnitude below the bound.
TEST(SumTotalTest, StoresWhatTheDoubleRouteStores) {
  struct Case {
    int target_digits, target_places;
    long long start;
    int source_digits, source_places;  // source_digits 0: a LONG
    long long add;
  };
  // Cases sit at and around 10^13 units; with 2 places, e13 - 1 is 99999999999.99. (1 << 53) + 1
  // is past the integers a double holds exactly.
  const long long e13 = 10000000000000LL;
  std::vector<Case> cases = {
      {15, 2, 0, 7, 2, 12345},           {15, 2, e13 - 1, 7, 2, 9999999},  {15, 2, e13, 7, 2, 1},
      {15, 2, e13 - 1, 15, 2, -(e13 - 2)}, {15, 2, -(e13 - 1), 15, 2, e13 - 1}, {7, 2, 9999999, 7, 2, 1},
      {7, 2, -9999999, 7, 2, -1},        {15, 2, 5, 15, 2, -5},              {15, 0, 123, 0, 0, 77},
      {15, 2, 123, 0, 0, 77},            {15, 4, 12345678, 9, 4, -1},        {31, 25, 3, 31, 25, 999999999999LL},
      {15, 2, 7, 7, 3, 1},               {17, 2, (1LL << 53) + 1, 15, 2, 1}, {18, 2, e13 - 1, 17, 2, e13 - 1},
  };
  // The fixed seed makes runs repeatable. Magnitudes are powers of two up to 2^43 units, and odd
  // cases cut the addend below 10^7 units so it fits a 7-digit source.
  std::mt19937_64 rng(11);
  for (int i = 0; i < 3000; ++i) {
    const long long scale_t = 1LL << (rng() % 44), scale_s = 1LL << (rng() % 44);
    const long long t = static_cast<long long>(rng() % static_cast<unsigned long long>(scale_t)) * (rng() % 2 ? 1 : -1);
    const long long a = static_cast<long long>(rng() % static_cast<unsigned long long>(scale_s)) * (rng() % 2 ? 1 : -1);
    cases.push_back({15, 2, t, i % 2 == 0 ? 15 : 7, 2, i % 2 == 0 ? a : a % 10000000});
  }
  for (const Case& c : cases) {
    uint8_t target[16] = {}, expected[16] = {}, source[16] = {};
    // Used only for the LONG cases, whose addend is 77.
    int32_t source_long = static_cast<int32_t>(c.add);
    const VarRef target_ref = VarRef::Decimal(target, c.target_digits, c.target_places);
    const VarRef expected_ref = VarRef::Decimal(expected, c.target_digits, c.target_places);
    const VarRef source_ref = c.source_digits == 0 ? VarRef::Long(&source_long)
                                                   : VarRef::Decimal(source, c.source_digits, c.source_places);
    if (c.source_digits != 0)
      platform::DecimalFromUnits(c.add, c.source_places, source, c.source_digits, c.source_places);
    SumTotal sum;
    sum.Init(target_ref, source_ref);
    // The start is written after Init, and expected is copied from target byte for byte, so both
    // routes begin from identical bytes.
    platform::DecimalFromUnits(c.start, c.target_places, target, c.target_digits, c.target_places);
    std::memcpy(expected, target, sizeof target);
    // This is the reference route: read both as doubles, add, and store back. Take must return the
    // same store result and leave the same bytes.
    const platform::StoreResult want = expected_ref.SetReal(expected_ref.GetReal() + source_ref.GetReal());
    ASSERT_EQ(sum.Take(), want) << c.start << " + " << c.add;
    ASSERT_EQ(std::memcmp(target, expected, sizeof target), 0) << c.start << " + " << c.add << " = "
                                                                 << target_ref.GetText() << ", not "
                                                                 << expected_ref.GetText();
  }
  // An invalid source digit reads 0 on both routes.
  uint8_t target[8] = {}, source[4] = {0x00, 0x1C, 0x00, 0x00};
  SumTotal sum;
  sum.Init(VarRef::Decimal(target, 15, 2), VarRef::Decimal(source, 7, 2));
  platform::DecimalFromUnits(250, 2, target, 15, 2);
  EXPECT_EQ(sum.Take(), platform::kStoreOk);
  EXPECT_EQ(VarRef::Decimal(target, 15, 2).GetText(), "2.50");
}

// A hook that adds totals moves the entries; the name it was given stays
// the padded name of the total it was called for, in every hook.
TEST_F(TotalsTest, HooksThatAddTotalsKeepTheirName) {
  int32_t t = 0;
  // These are 120 counters for added totals. The hook adds up to 30 at a time, so the manager's
  // entries move while the hook runs.
  std::vector<int32_t> more(120);
  size_t added = 0;
  std::vector<std::string> seen;
  const auto add_and_read = [&](std::string_view name) {
    for (int i = 0; i < 30 && added < more.size(); ++i, ++added)
      mgr_.AddTotal("N" + std::to_string(added), TotalKind::kCount, VarRef::Long(&more[added]),
                    VarRef::Long(&more[added]));
    seen.emplace_back(name);
  };
  ASSERT_EQ(mgr_.AddTotal("A", TotalKind::kCount, VarRef::Long(&t), VarRef::Long(&t)), kTotalOk);
  owner_.admit = [&](std::string_view name) -> uint8_t {
    // Only the first hook call adds totals. Returning 0 admits nothing, so no target changes.
    if (seen.empty()) add_and_read(name);
    return 0;
  };
  mgr_.TakeAll();
  ASSERT_FALSE(seen.empty());
  // The name the hook received is still "A" as padded by MakeId, though the entries moved.
  EXPECT_EQ(seen[0], TotalManager::MakeId("A"));
  EXPECT_GT(mgr_.TTLQ->size(), 30u);
}

TEST_F(TotalsTest, KillReleasesTotalsAndLeavesVariables) {
  int32_t t = 0;
  mgr_.AddTotal("X", TotalKind::kCount, VarRef::Long(&t), VarRef::Long(&t));
  mgr_.TakeAll();
  mgr_.Kill();
  // Kill empties the totals but leaves t at the 1 already taken.
  EXPECT_EQ(mgr_.TTLQ, nullptr);
  mgr_.TakeAll();  // nothing to take
  EXPECT_EQ(t, 1);
}

// An order level's rollup over its item level's sum: the item totals are
// reset for every order and complete before the order's rollups are taken.
TEST(Rollups, SeeTheChildLevelsFinalFigures) {
  TotalManager items;
  TotalManager orders_rollup;
  // With no owner, every take is admitted.
  items.Init(nullptr);
  orders_rollup.Init(nullptr);
  uint8_t item_total[4];
  uint8_t item_sum[4];
  uint8_t order_volume[4];
  uint16_t item_count = 0;
  double items_per_order = 0;
  VarRef total = VarRef::Decimal(item_total, 7, 2);
  items.AddTotal("Item Sum", TotalKind::kSum, VarRef::Decimal(item_sum, 7, 2), total);
  items.AddTotal("Item Count", TotalKind::kCount, VarRef::Ushort(&item_count), VarRef::Ushort(&item_count));
  orders_rollup.AddTotal("Order Volume", TotalKind::kSum, VarRef::Decimal(order_volume, 7, 2),
                         VarRef::Decimal(item_sum, 7, 2));
  orders_rollup.AddTotal("Items Per Order", TotalKind::kAverage, VarRef::Real(&items_per_order),
                         VarRef::Ushort(&item_count));
  // The three orders' item sums are 14.75, 0 and 0.25, so the order volume is 15.00.
  const std::vector<std::vector<const char*>> orders = {{"10.50", "4.25"}, {}, {"0.25"}};
  for (const auto& order_items : orders) {
    items.ResetAll();  // the item level is reset for every order
    for (const char* price : order_items) {
      total.SetText(price);
      items.TakeAll();
    }
    // The rollup is taken only after the order's items, so it reads the finished item sum and
    // count.
    orders_rollup.TakeAll();  // the order level moves past the order
  }
  EXPECT_EQ(VarRef::Decimal(order_volume, 7, 2).GetText(), "15.00");
  // The order without items counts with 0 items: (2 + 0 + 1) / 3.
  EXPECT_DOUBLE_EQ(items_per_order, 1.0);
}

// A reset between takes starts the count again, so t ends at 1 from the last take alone.
TEST(TotalsWithoutOwner, EveryRecordIsAdmitted) {
  TotalManager mgr;
  mgr.Init(nullptr);
  int32_t t = 0;
  mgr.AddTotal("X", TotalKind::kCount, VarRef::Long(&t), VarRef::Long(&t));
  mgr.TakeAll();
  mgr.ResetAll();
  mgr.TakeAll();
  EXPECT_EQ(t, 1);
}

}  // namespace
}  // namespace report
