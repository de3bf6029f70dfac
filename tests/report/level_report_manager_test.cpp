/*
 * Tests the driver that walks a tree of report levels, through the walk fixture's Walk, which
 * groups the driver, the report, a message loop, a window, a fake clock, a presenter and one
 * shared log. Nodes get rows keyed by their parent's id, are attached to a parent, initialised and
 * run from the root. The log records each level's Start, Take, End or NoRecords and the report's
 * Complete, Finish, Close or Cancelled. The driver takes records in batches, one batch per Step,
 * keeps a stack of the levels in progress, and ends with kRequestCompleted or kRequestCancelled
 * from Run or Finish.
 */
#include "report/level_report_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/errors/error_texts.h"
#include "platform/files/step_integer.h"
#include "tests/report/walk_fixture.h"

namespace report {
namespace {

using walk::Log;
using walk::Node;
using walk::Walk;

// The log from the first entry that starts with `from`.
Log From(const Log& log, const std::string& from) {
  // rfind(from, 0) == 0 is a starts-with test; when nothing matches the result is empty.
  auto it = std::find_if(log.begin(), log.end(),
                         [&](const std::string& s) { return s.rfind(from, 0) == 0; });
  return Log(it, log.end());
}

// walk is declared first, so its log exists before the nodes that write to it.
class DriverTest : public ::testing::Test {
 protected:
  Walk walk;
  Node root{"R", &walk.log};
  Node a{"A", &walk.log};
  Node b{"B", &walk.log};
  Node c{"C", &walk.log};
};

// A root record with children A (two records) and B (none).
TEST_F(DriverTest, WalksARootRecordThroughItsChildrenInOrder) {
  root.Row(0, 1);
  // Row's first argument is the parent record's id, the second the row's own id.
  a.Row(1, 11);
  a.Row(1, 12);
  b.Row(2, 21);  // belongs to no root record
  a.Attach(root);
  b.Attach(root);
  for (Node* n : {&root, &a, &b}) n->Init();
  walk.Watch({&root, &a, &b});

  EXPECT_EQ(walk.Run(root), platform::kRequestCompleted);
  const Log expected = {"R Start",     "R Take 1", "A Start",  "A Take 11", "A Take 12", "A End",
                        "B NoRecords", "R End",    "Complete", "Finish",    "Close"};
  EXPECT_EQ(From(walk.log, "R Start"), expected);
  // CYCLECOUNTER counts the records taken: R 1, A 11 and A 12.
  EXPECT_EQ(walk.driver.CYCLECOUNTER, 3);
  // The root runs with an empty process stack and A with one level under it.
  EXPECT_EQ(root.level.deepest_stack, 0u);
  EXPECT_EQ(a.level.deepest_stack, 1u);
  // Once the walk is done the timer is off and the loop's timer is 0.
  EXPECT_EQ(walk.driver.TIMEROFF, 1);
  EXPECT_EQ(walk.driver.REPORTOPENED, 0);
  EXPECT_EQ(walk.loop.Timer(), 0);
  // A report with records gets no message from the presenter.
  EXPECT_TRUE(walk.presenter.shown.empty());
}

TEST_F(DriverTest, OneLevelTreeNeverPushes) {
  // Rows given as 3, 1, 2 are taken in id order.
  for (int id : {3, 1, 2}) root.Row(0, id);
  root.Init();
  walk.Watch({&root});

  EXPECT_EQ(walk.Run(root), platform::kRequestCompleted);
  const Log expected = {"R Start", "R Take 1", "R Take 2", "R Take 3",
                        "R End",   "Complete", "Finish",   "Close"};
  EXPECT_EQ(From(walk.log, "R Start"), expected);
  EXPECT_EQ(root.level.deepest_stack, 0u);
  EXPECT_TRUE(walk.driver.PROCESSSTACK->empty());
}

// Root record 1 has no child rows, so A and B each log NoRecords, in attach order, before root
// record 2 is taken.
TEST_F(DriverTest, ChildrenWithoutRecordsGetNoRecordsInListOrder) {
  root.Row(0, 1);
  root.Row(0, 2);
  a.Row(2, 21);
  b.Row(2, 22);
  a.Attach(root);
  b.Attach(root);
  for (Node* n : {&root, &a, &b}) n->Init();

  EXPECT_EQ(walk.Run(root), platform::kRequestCompleted);
  const Log expected = {"R Start", "R Take 1",  "A NoRecords", "B NoRecords", "R Take 2",
                        "A Start", "A Take 21", "A End",       "B Start",     "B Take 22",
                        "B End",   "R End",     "Complete"};
  const Log got = From(walk.log, "R Start");
  ASSERT_GE(got.size(), expected.size());
  // Only the first entries of the log are checked.
  EXPECT_EQ(Log(got.begin(), got.begin() + static_cast<long>(expected.size())), expected);
}

// Under root record 1, A is read to its end before B starts.
TEST_F(DriverTest, FirstChildIsReadToItsEndBeforeTheSecondStarts) {
  root.Row(0, 1);
  for (int id : {11, 12, 13}) a.Row(1, id);
  for (int id : {21, 22}) b.Row(1, id);
  a.Attach(root);
  b.Attach(root);
  for (Node* n : {&root, &a, &b}) n->Init();

  walk.Run(root);
  const Log expected = {"R Take 1", "A Start",   "A Take 11", "A Take 12", "A Take 13", "A End",
                        "B Start",  "B Take 21", "B Take 22", "B End",     "R End"};
  const Log got = From(walk.log, "R Take 1");
  EXPECT_EQ(Log(got.begin(), got.begin() + 11), expected);
}

// Root -> A -> C: after the last root record the chain ends innermost first,
// and the root's end comes before the report is complete.
TEST_F(DriverTest, LastChainEndsBottomUpBeforeCompletion) {
  root.Row(0, 1);
  root.Row(0, 2);
  a.Row(1, 11);
  a.Row(2, 21);
  c.Row(11, 111);
  c.Row(21, 211);
  c.Row(21, 212);
  a.Attach(root);
  c.Attach(a);
  for (Node* n : {&root, &a, &c}) n->Init();
  walk.Watch({&root, &a, &c});

  EXPECT_EQ(walk.Run(root), platform::kRequestCompleted);
  const Log expected = {"R Take 2", "A Start", "A Take 21", "C Start",  "C Take 211", "C Take 212",
                        "C End",    "A End",   "R End",     "Complete", "Finish",     "Close"};
  EXPECT_EQ(From(walk.log, "R Take 2"), expected);
  // C runs with two levels stacked under it, and at the end both XPROCESS and PROCESS point back
  // at the root.
  EXPECT_EQ(c.level.deepest_stack, 2u);
  EXPECT_EQ(walk.driver.XPROCESS, &root.level);
  EXPECT_EQ(walk.driver.PROCESS, &root.level);
}

// The root sums A's per-record count as a rollup: each root record's rollup
// sees A's final count for that record, and 0 after a record without A rows.
TEST_F(DriverTest, RollupsSeeTheChildsFinalFigures) {
  for (int id : {1, 2, 3}) root.Row(0, id);
  a.Row(1, 11);
  a.Row(1, 12);
  for (int id : {31, 32, 33}) a.Row(3, id);
  a.Attach(root);
  root.Init();
  a.Init();
  // a_count starts at 77, so a first rollup that sees 2 shows A's count was reset before A's
  // records were counted.
  int32_t a_count = 77;
  int32_t a_total = 0;
  int32_t with_children = 0;
  a.level.TOTALMGR->AddTotal("A Count", TotalKind::kCount, platform::VarRef::Long(&a_count),
                             platform::VarRef::Long(&a_count));
  root.level.ROLLUPMGR->AddTotal("Sum", TotalKind::kSum, platform::VarRef::Long(&a_total),
                                 platform::VarRef::Long(&a_count));
  root.level.ROLLUPMGR->AddTotal("With", TotalKind::kCount, platform::VarRef::Long(&with_children),
                                 platform::VarRef::Long(&with_children));
  std::vector<int32_t> seen;
  // include is asked per total name: it records a_count when Sum is taken and lets With count only
  // the root records that had A rows.
  root.level.include = [&](std::string_view name) -> uint8_t {
    if (TotalNameIs(name, "Sum")) seen.push_back(a_count);
    return TotalNameIs(name, "With") ? a_count > 0 : 1;
  };

  EXPECT_EQ(walk.Run(root), platform::kRequestCompleted);
  // 2 + 0 + 3 = 5, and 2 of the 3 root records had A rows.
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 0, 3}));
  EXPECT_EQ(a_total, 5);
  EXPECT_EQ(with_children, 2);
}

// A level with a sorted set: the rows of one parent never leak into the
// next parent that has none, and rows come in the set's order.
TEST_F(DriverTest, SortedLevelAfterAParentWithNoRows) {
  platform::Queue cache(platform::RecordLayout{
      platform::FieldOf("A:ID", platform::ValueType::kLong), platform::StringField("A:NAME", 10)});
  platform::Queue sort(platform::RecordLayout{
      platform::FieldOf("INDEX", platform::ValueType::kLong), platform::StringField("A:NAME", 10)});
  for (int id : {1, 2, 3}) root.Row(0, id);
  a.Row(1, 11, "pear");
  a.Row(1, 12, "apple");
  a.Row(3, 31, "fig");
  a.Row(3, 32, "date");
  a.Attach(root);
  root.Init();
  a.Init();
  // The plus sorts by name ascending, so apple (12) comes before pear (11) and date (32) before
  // fig (31).
  a.level.CreateSortedSet("+A:NAME", &cache, &sort);
  a.level.SORTEDSET->AddOrderPair(sort.Field("A:NAME"), a.Field("NAME"), 0);
  a.level.SORTEDSET->AddPair(cache.Field("A:ID"), a.Field("ID"));
  a.level.SORTEDSET->AddPair(cache.Field("A:NAME"), a.Field("NAME"));
  a.level.log_prepare = true;

  EXPECT_EQ(walk.Run(root), platform::kRequestCompleted);
  const Log expected = {"R Take 1",     "A Prepare 12", "A Start",   "A Take 12",    "A Prepare 11",
                        "A Take 11",    "A End",        "R Take 2",  "A NoRecords",  "R Take 3",
                        "A Prepare 32", "A Start",      "A Take 32", "A Prepare 31", "A Take 31",
                        "A End",        "R End"};
  const Log got = From(walk.log, "R Take 1");
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(Log(got.begin(), got.begin() + static_cast<long>(expected.size())), expected);
}

TEST_F(DriverTest, ReadErrorCancelsTheRun) {
  root.Row(0, 1);
  root.Row(0, 2);
  for (int id : {11, 12, 13}) a.Row(1, id);
  a.Attach(root);
  root.Init();
  a.Init();
  // One record per batch, so each Step takes a single record.
  walk.driver.RECORDSPERCYCLE = 1;
  walk.Start(root);
  // Taking A's first record reads its second; then A's file goes bad.
  while (walk.log.empty() || walk.log.back() != "A Take 11") ASSERT_TRUE(walk.driver.Step());
  // A's file fails on its next read.
  a.table.FailAfter(0, platform::kErrInvalidDataFile);
  while (walk.driver.Step()) {
  }

  // The failure cancels the run. A's second record, already read, is still taken, the report
  // closes without Finish, and the stack still holds the root while XPROCESS points at A.
  EXPECT_EQ(walk.driver.Finish(), platform::kRequestCancelled);
  EXPECT_EQ(walk.driver.RESPONSE, platform::kRequestCancelled);
  EXPECT_EQ(From(walk.log, "A Take 11"), (Log{"A Take 11", "A Take 12", "Cancelled", "Close"}));
  EXPECT_FALSE(walk.report.finished);
  EXPECT_TRUE(walk.presenter.shown.empty()) << "a read error is not an empty report";
  EXPECT_EQ(walk.driver.XPROCESS, &a.level);
  EXPECT_EQ(walk.driver.PROCESSSTACK->size(), 1u) << "the stack is left as it was";
}

// With no root records the report is never opened, the presenter shows the No Records message and
// Run answers cancelled.
TEST_F(DriverTest, RootWithoutRecordsShowsNoRecordsAndCancels) {
  a.Row(1, 11);
  a.Attach(root);
  root.Init();
  a.Init();

  EXPECT_EQ(walk.Run(root), platform::kRequestCancelled);
  EXPECT_FALSE(walk.report.opened);
  EXPECT_EQ(std::count(walk.log.begin(), walk.log.end(), "Open"), 0);
  EXPECT_EQ(walk.driver.REPORTOPENED, 0);
  ASSERT_EQ(walk.presenter.shown.size(), 1u);
  EXPECT_EQ(walk.presenter.shown[0].title, "No Records");
  EXPECT_EQ(walk.presenter.shown[0].text, "There are no records available to process.");
}

// A failure on the root's first read cancels without the No Records message.
TEST_F(DriverTest, RootReadErrorAtOpenIsNotNoRecords) {
  root.Row(0, 1);
  root.Init();
  root.table.FailAfter(0, platform::kErrFileSystemError);

  EXPECT_EQ(walk.Run(root), platform::kRequestCancelled);
  EXPECT_FALSE(walk.report.opened);
  EXPECT_TRUE(walk.presenter.shown.empty());
}

TEST_F(DriverTest, CancelButtonStopsTheWalk) {
  for (int id = 1; id <= 5; ++id) root.Row(0, id);
  root.Init();
  walk.driver.RECORDSPERCYCLE = 1;
  walk.Start(root);
  while (walk.driver.CYCLECOUNTER < 2) ASSERT_TRUE(walk.driver.Step());
  // Accepted event 3 is ignored and leaves RESPONSE at 0; 4 is the cancel button.
  walk.loop.PostAccepted(3);  // not the cancel button
  ASSERT_TRUE(walk.driver.Step());
  EXPECT_EQ(walk.driver.RESPONSE, 0);
  walk.loop.PostAccepted(4);
  while (walk.driver.Step()) {
  }

  EXPECT_EQ(walk.driver.Finish(), platform::kRequestCancelled);
  // Cancelling stops after two records: the log goes straight from R Take 2 to Close, and the root
  // is shut down.
  EXPECT_EQ(walk.driver.CYCLECOUNTER, 2);
  EXPECT_EQ(From(walk.log, "R Take 2"), (Log{"R Take 2", "Close"}));
  EXPECT_FALSE(walk.report.finished);
  EXPECT_TRUE(root.level.IsShutDown());
}

// Once TIMEROFF is set, a late timer event takes no record and logs nothing.
TEST_F(DriverTest, TimerAfterCompletionDoesNothing) {
  root.Row(0, 1);
  root.Row(0, 2);
  root.Init();
  walk.Start(root);
  while (walk.driver.TIMEROFF == 0) ASSERT_TRUE(walk.driver.Step());
  const Log before = walk.log;

  walk.driver.TakeEvent(platform::Event{platform::EventKind::kTimer, 0});
  EXPECT_EQ(walk.log, before);
  EXPECT_EQ(walk.driver.CYCLECOUNTER, 2);
  EXPECT_FALSE(walk.driver.Step()) << "the close event ends the window";
  EXPECT_EQ(walk.driver.Finish(), platform::kRequestCompleted);
}

// A batch runs its full count while its records take no time, and ends soon
// after they start taking time: the clock is read further apart only while
// no time shows, never more than kMaxClockStride records apart.
TEST_F(DriverTest, BatchEndsSoonAfterItsRecordsStartTakingTime) {
  for (int id = 1; id <= 300; ++id) root.Row(0, id);
  root.Init();
  ASSERT_TRUE(walk.Start(root));
  // The first batch runs its full RECORDSPERCYCLE because the fake clock never moves.
  ASSERT_TRUE(walk.driver.Step());
  const int32_t full = walk.driver.CYCLECOUNTER;
  EXPECT_EQ(full, walk.driver.RECORDSPERCYCLE);

  // From 41 records into the second batch, each take moves the clock on by a full TIMESLICE, so
  // the batch must end within kMaxClockStride records of that point.
  const int32_t slow_from = full + 41;
  root.level.take_answer = [&]() -> uint8_t {
    if (walk.driver.CYCLECOUNTER >= slow_from) walk.clock.Advance(walk.driver.TIMESLICE);
    return 0;
  };
  ASSERT_TRUE(walk.driver.Step());
  EXPECT_GE(walk.driver.CYCLECOUNTER, slow_from);
  EXPECT_LT(walk.driver.CYCLECOUNTER, slow_from + platform::kMaxClockStride);

  // Once time shows, every record is looked at: the next batch ends at its
  // first record.
  const int32_t before = walk.driver.CYCLECOUNTER;
  ASSERT_TRUE(walk.driver.Step());
  EXPECT_EQ(walk.driver.CYCLECOUNTER, before + 1);
}

TEST_F(DriverTest, LevelThatRefusesItsRecordEndsTheRunAsComplete) {
  for (int id : {1, 2, 3}) root.Row(0, id);
  root.Init();
  // The take answers 1 on the second record; the run still completes, with Finish, and takes no
  // further record.
  root.level.take_answer = [&]() -> uint8_t { return walk.driver.CYCLECOUNTER == 2 ? 1 : 0; };

  EXPECT_EQ(walk.Run(root), platform::kRequestCompleted);
  EXPECT_EQ(walk.driver.CYCLECOUNTER, 2) << "no record is taken after the refusal";
  EXPECT_TRUE(walk.report.finished);
}

// The root's percentage goes to the thermometer (control 1) and as text to
// control 2; it never exceeds 100.
TEST_F(DriverTest, ProgressShowsPercentCompleteUpTo100) {
  for (int id = 1; id <= 8; ++id) root.Row(0, id * 10);
  // The estimator works out the percentage from the root's ids, 10 to 80.
  platform::IntegerStepEstimator step;
  root.Init(2, 1, &step);
  walk.Watch({&root});

  EXPECT_EQ(walk.Run(root), platform::kRequestCompleted);
  EXPECT_EQ(walk.window.Text(2), "100% Complete");
  EXPECT_EQ(walk.window.Progress(1), 100);
  std::vector<std::string> texts;
  for (const auto& d : walk.window.Displays()) {
    if (d.number == 2) texts.push_back(d.state.text);
    EXPECT_LE(d.state.progress, 100);
  }
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "14% Complete");  // 20 of 10..80
  EXPECT_EQ(texts.size(), 7u) << "shown only when the percentage changed";
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// Interrupt answers `answer` on its third call and 0 before that. Since it is asked before each
// read, the open's included, exactly two records have been taken when it answers.
class InterruptingLevel : public walk::LoggingLevel {
 public:
  using walk::LoggingLevel::LoggingLevel;
  uint8_t Interrupt() override { return ++asked == 3 ? answer : 0; }
  int asked = 0;
  uint8_t answer = 0;
};

// The root's interrupt is asked before every read (the open's included): 5
// ends the walk as complete, 3 and any other answer cancel it.
TEST(DriverInterruptTest, AnswersEndTheWalk) {
  const struct {
    uint8_t answer;
    int32_t response;
  } cases[] = {{5, platform::kRequestCompleted},
               {3, platform::kRequestCancelled},
               {7, platform::kRequestCancelled}};
  // Each case builds its own Walk and table, so nothing carries over between answers.
  for (const auto& c : cases) {
    walk::Walk w;
    platform::MemoryTable table(
        "R", platform::RecordLayout{platform::FieldOf("R:ID", platform::ValueType::kLong)});
    for (int id = 1; id <= 5; ++id) {
      // Each row is written by setting the field and then appending it.
      table.Field("R:ID").SetReal(id);
      table.AddRow();
    }
    platform::RecordView view(&table);
    InterruptingLevel level("R", &w.log, table.Field("R:ID"));
    level.answer = c.answer;
    // No text control, no progress control and no estimator.
    level.Init(&view, 0, 0, table.Field("R:ID"), nullptr);
    // The driver is wired by hand here, with the root level and the report.
    w.driver.root = &level;
    w.driver.report = &w.report;

    EXPECT_EQ(w.driver.Run(), c.response) << int(c.answer);
    EXPECT_EQ(w.driver.CYCLECOUNTER, 2) << int(c.answer);
    EXPECT_EQ(w.report.finished, c.response == platform::kRequestCompleted);
  }
}

}  // namespace
}  // namespace report
