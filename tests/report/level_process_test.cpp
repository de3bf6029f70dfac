/*
 * Tests LevelProcess, one level of a report walk that reads records through a view, driven here
 * through the walk fixture's Node, whose level writes events such as "A End" into a shared log.
 * Init wires the level's text and progress controls, its step estimator and its total and rollup
 * managers, but calls SetupLevel before any of that. Once started, a level answers Next with 0 for
 * each record, 5 at the end and 3 on a read error. Rollups are taken as each record is left,
 * totals are added by TakeRecord and cleared by Reset, and Shutdown spreads through attached
 * children.
 */
#include "report/level_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/errors/error_texts.h"
#include "tests/report/walk_fixture.h"

namespace report {
namespace {

using walk::Log;
using walk::Node;

// Answers a fixed percentage, whatever the value.
class FixedStep : public platform::StepEstimator {
 public:
  explicit FixedStep(uint8_t pct) : pct_(pct) {}
  uint8_t GetPercentile(const platform::VarRef&) override { return pct_; }
  // Public so a test can change the answer in the middle of a run.
  uint8_t pct_;
};

// log is declared before node, so it is built first and outlives the node that writes to it.
class LevelTest : public ::testing::Test {
 protected:
  Log log;
  Node node{"A", &log};
};

// Records the fields as SetupLevel sees them. seen_sc starts at a non-null dummy pointer, so
// reading null afterwards proves SC really was null during setup.
class SetupProbe : public LevelProcess {
 public:
  void SetupLevel() override {
    seen_ptext = PTEXT;
    seen_control = PROGRESSMGR->ACTIVECONTROL;
    seen_sc = SC;
  }
  int32_t seen_ptext = -1;
  int32_t seen_control = -1;
  platform::StepEstimator* seen_sc = reinterpret_cast<platform::StepEstimator*>(1);
};

// Init must call SetupLevel while PTEXT, the active control and SC are still 0 or null, and only
// then set them from its arguments (text control 2, progress control 1, the estimator). It also
// puts PCT back to 0, sets CASESENSITIVEVALUE to 1, points PERCENTILE at PCT, uses the estimator
// as STEPMGR, and makes the level the owner of its total and rollup managers.
TEST_F(LevelTest, InitRunsSetupBeforeControlsAreSet) {
  SetupProbe level;
  FixedStep step(0);
  level.PCT = 9;
  level.CASESENSITIVEVALUE = 0;
  level.Init(&node.view, 2, 1, node.Field("ID"), &step);
  EXPECT_EQ(level.seen_ptext, 0);
  EXPECT_EQ(level.seen_control, 0);
  EXPECT_EQ(level.seen_sc, nullptr);
  EXPECT_EQ(level.PTEXT, 2);
  EXPECT_EQ(level.PROGRESSMGR->ACTIVECONTROL, 1);
  EXPECT_EQ(level.SC, &step);
  EXPECT_EQ(level.STEPMGR, &step);
  EXPECT_EQ(level.PERCENTILE, &level.PCT);
  EXPECT_EQ(level.PCT, 0);
  EXPECT_EQ(level.CASESENSITIVEVALUE, 1);
  EXPECT_EQ(level.TOTALMGR->OWNER, &level);
  EXPECT_EQ(level.ROLLUPMGR->OWNER, &level);
}

// Rollups are taken on the Next that leaves a record, the last one included
// (before LevelEnd), and never before the level started.
TEST_F(LevelTest, RollupsOncePerRecordIncludingTheLast) {
  for (int id : {1, 2, 3}) node.Row(0, id);
  node.Init();
  int32_t rollups = 0;
  // A count rollup adds one to rollups each time it is taken.
  node.level.ROLLUPMGR->AddTotal("n", TotalKind::kCount, platform::VarRef::Long(&rollups),
                                 platform::VarRef::Long(&rollups));

  node.level.Reset();
  ASSERT_EQ(node.level.Next(1), 0);
  // A Next before LevelStart reads a record but takes no rollup.
  EXPECT_EQ(rollups, 0) << "not started yet";
  node.level.LevelStart();
  ASSERT_EQ(node.level.Next(1), 0);
  ASSERT_EQ(node.level.Next(1), 0);
  EXPECT_EQ(rollups, 2);
  // 5 ends the level: leaving the third record still takes its rollup, then LevelEnd logs "A End"
  // and STARTED drops back to 0.
  ASSERT_EQ(node.level.Next(1), 5);
  EXPECT_EQ(rollups, 3);
  EXPECT_EQ(node.level.STARTED, 0);
  EXPECT_EQ(log.back(), "A End");
  EXPECT_EQ(node.level.RECORDSPROCESSED, 3);
}

TEST_F(LevelTest, EmptyRangeEndsWithoutLevelEnd) {
  Node parent{"P", &log};
  parent.Row(0, 1);
  // The child's only row hangs under parent id 2, but the parent's only record has id 1.
  node.Row(2, 21);
  node.Attach(parent);
  parent.Init();
  node.Init();
  parent.level.Reset();
  ASSERT_EQ(parent.level.Next(1), 0);

  node.level.Reset();
  // The range is empty, so Next answers 5 at once, and neither LevelStart nor LevelEnd writes to
  // the log.
  EXPECT_EQ(node.level.Next(1), 5);
  EXPECT_EQ(node.level.RECORDSPROCESSED, 0);
  EXPECT_TRUE(log.empty());
}

// A sum total over AMOUNT grows with each TakeRecord (40 + 2 = 42), and Reset sets it back to 0.
TEST_F(LevelTest, ResetClearsTotalsAndTakeRecordTakesThem) {
  node.Row(0, 1, "", 40);
  node.Row(0, 2, "", 2);
  node.Init();
  int32_t sum = 0;
  node.level.TOTALMGR->AddTotal("sum", TotalKind::kSum, platform::VarRef::Long(&sum),
                                node.Field("AMOUNT"));
  node.level.Reset();
  while (node.level.Next(1) == 0) EXPECT_EQ(node.level.TakeRecord(), 0);
  EXPECT_EQ(sum, 42);
  node.level.Reset();
  EXPECT_EQ(sum, 0);
}

// A read error while the sorted set is filled: the level answers 3 rather
// than deliver an incomplete set, and PrepareRecord does not run.
TEST_F(LevelTest, SortedSetFillErrorIsAReadError) {
  platform::Queue cache(
      platform::RecordLayout{platform::FieldOf("A:ID", platform::ValueType::kLong)});
  platform::Queue sort(
      platform::RecordLayout{platform::FieldOf("INDEX", platform::ValueType::kLong),
                             platform::FieldOf("A:ID", platform::ValueType::kLong)});
  for (int id : {1, 2, 3}) node.Row(0, id);
  node.Init();
  // The leading minus sorts by A:ID descending, which is why the rows come back as 3, 2, 1.
  node.level.CreateSortedSet("-A:ID", &cache, &sort);
  node.level.SORTEDSET->AddOrderPair(sort.Field("A:ID"), node.Field("ID"), 0);
  node.level.SORTEDSET->AddPair(cache.Field("A:ID"), node.Field("ID"));
  // PrepareRecord writes to the log, so its absence after the failure can be seen.
  node.level.log_prepare = true;

  node.level.Reset();
  std::vector<int32_t> ids;
  while (node.level.Next(1) == 0) ids.push_back(static_cast<int32_t>(node.Field("ID").GetReal()));
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 2, 1}));

  // The table is set to fail with kErrInvalidDataFile while the sorted set is being filled.
  node.table.FailAfter(1, platform::kErrInvalidDataFile);
  log.clear();
  node.level.Reset();
  EXPECT_EQ(node.level.Next(1), 3);
  EXPECT_TRUE(log.empty()) << "no PrepareRecord, no LevelEnd";
  // The error code stays readable after Next has answered 3.
  EXPECT_EQ(node.level.ReadError(), platform::kErrInvalidDataFile);
}

TEST_F(LevelTest, UpdateDisplayShowsPercentComplete) {
  platform::MemoryWindow window;
  window.AddControl(1, platform::ControlType::kProgress);
  window.AddControl(2, platform::ControlType::kString);
  FixedStep step(37);
  node.Row(0, 1);
  // Control 2 takes the text and control 1 the thermometer; each Next shows the estimator's
  // percentage.
  node.Init(2, 1, &step);
  node.level.SetWindow(&window);
  node.level.Reset();
  ASSERT_EQ(node.level.Next(1), 0);
  EXPECT_EQ(window.Text(2), "37% Complete");
  EXPECT_EQ(window.Progress(1), 37);
  EXPECT_EQ(window.DisplayCount(2), 1);

  // An estimator that overshoots is held at 100.
  step.pct_ = 250;
  // A second row lets the walk run on with the estimator answering 250, and PCT is held at 100.
  node.Row(0, 2);
  node.level.Reset();
  while (node.level.Next(1) == 0) {
  }
  EXPECT_EQ(node.level.PCT, 100);
  EXPECT_EQ(window.Text(2), "100% Complete");
}

// Children are shut down depth first; a parent destroyed after its children
// does not reach them.
TEST_F(LevelTest, ShutdownReachesChildrenAndDestructionOrderIsSafe) {
  auto parent = std::make_unique<Node>("P", &log);
  auto child = std::make_unique<Node>("C", &log);
  auto grandchild = std::make_unique<Node>("G", &log);
  child->Attach(*parent);
  grandchild->Attach(*child);
  for (Node* n : {parent.get(), child.get(), grandchild.get()}) n->Init();

  // Shutting down the parent reaches the grandchild through the child.
  parent->level.Shutdown();
  EXPECT_TRUE(child->level.IsShutDown());
  EXPECT_TRUE(grandchild->level.IsShutDown());

  // Reset clears the shut-down state.
  for (Node* n : {parent.get(), child.get(), grandchild.get()}) n->level.Reset();
  EXPECT_FALSE(child->level.IsShutDown());
  // Children are destroyed before their parent, whose own destruction must not walk to them.
  grandchild.reset();
  child.reset();
  parent.reset();  // would touch the destroyed children if it walked PLIST
}

}  // namespace
}  // namespace report
