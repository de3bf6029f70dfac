/*
 * Checks ProcessManager driving a RecordView over a four-row in-memory table sorted by name. Init
 * binds the view, a field, a step estimator and a percentage byte. Reset hands the estimator the
 * first and last field values of the sorted view as limits. Each Next delivers one record, asks
 * the estimator for a percentile and stores it in the bound byte. ScriptedStep records what it is
 * given and replies from a queue, and CountingProcess logs each percentage passed to
 * UpdateDisplay, so the tests can check case folding, capping, which changes are shown, read
 * errors and shutdown.
 */
#include "platform/files/process_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors/error_texts.h"
#include "platform/files/memory_table.h"
#include "platform/files/record_view.h"
#include "platform/files/step_integer.h"
#include "platform/files/step_string.h"

namespace platform {
namespace {

// Remembers the limits and values it was given; answers from a script.
class ScriptedStep : public StepEstimator {
 public:
  void SetLimit(const VarRef& low, const VarRef& high) override {
    low_text = low.GetText();
    high_text = high.GetText();
  }
  // Answers are taken front to back; once the script is used up, every value gets 0.
  uint8_t GetPercentile(const VarRef& value) override {
    values.push_back(value.GetText());
    const uint8_t pct = answers.empty() ? 0 : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return pct;
  }
  std::string low_text, high_text;
  std::vector<std::string> values;
  std::vector<uint8_t> answers;
};

class CountingProcess : public ProcessManager {
 public:
  // Logs the value PERCENTILE points to at each display update, so the test can see which
  // percentages were actually shown.
  void UpdateDisplay() override { shown.push_back(*PERCENTILE); }
  std::vector<uint8_t> shown;
};

class ProcessManagerTest : public ::testing::Test {
 protected:
  // Names go in unsorted and in mixed case, so the BYNAME sort decides the limits: "Alpha" sorts
  // before "bravo" and "delta" comes last. Texts come back blank-padded to the field width of 6,
  // as in "Alpha ".
  ProcessManagerTest() : table_("T", RecordLayout{StringField("T:NAME", 6)}), view_(&table_) {
    table_.AddKey("T:BYNAME", {{"T:NAME"}});
    for (const char* name : {"delta", "Alpha", "charly", "bravo"}) {
      table_.Field("T:NAME").SetText(name);
      table_.AddRow();
    }
    view_.AddSortOrder("T:BYNAME");
  }

  MemoryTable table_;
  RecordView view_;
  ScriptedStep step_;
  uint8_t pct_ = 55;
  CountingProcess process_;
};

TEST_F(ProcessManagerTest, CountsRecordsAndShowsChangedPercentagesCapped) {
  process_.Init(&view_, 0, table_.Field("T:NAME"), &step_, &pct_);
  // Init has already reset the bound percentage from 55 to 0.
  EXPECT_EQ(pct_, 0);
  // Only changes are displayed. The first 0 equals the current value and the second 40 repeats the
  // first, so neither is shown, and 180 is capped to 100. That leaves {40, 100}.
  step_.answers = {0, 40, 40, 180};
  process_.Reset();
  EXPECT_EQ(step_.low_text, "Alpha ");
  EXPECT_EQ(step_.high_text, "delta ");
  int n = 0;
  while (process_.Next(1) == kViewRecord) ++n;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(process_.RECORDSPROCESSED, 4);
  EXPECT_EQ(process_.shown, (std::vector<uint8_t>{40, 100}));
  EXPECT_EQ(pct_, 100);
  // Reset clears the record count, and TakeRecord then answers 0.
  process_.Reset();
  EXPECT_EQ(process_.RECORDSPROCESSED, 0);
  EXPECT_EQ(process_.TakeRecord(), 0);
}

TEST_F(ProcessManagerTest, CaseInsensitiveValueUpperCasesValuesAndLimits) {
  process_.Init(&view_, 0, table_.Field("T:NAME"), &step_, &pct_);
  // With CASESENSITIVEVALUE at 0 before Reset, the estimator gets upper-cased limits and values,
  // while the record buffer keeps the original case.
  process_.CASESENSITIVEVALUE = 0;
  process_.Reset();
  EXPECT_EQ(step_.low_text, "ALPHA ");
  EXPECT_EQ(step_.high_text, "DELTA ");
  ASSERT_EQ(process_.Next(1), kViewRecord);
  EXPECT_EQ(step_.values.back(), "ALPHA ");
  EXPECT_EQ(table_.Field("T:NAME").GetText(), "Alpha ") << "the record itself is unchanged";
}

// The real string estimator over ALPHA..DELTA starts at 0, ends at 100 and never falls, because
// records arrive in sort order.
TEST_F(ProcessManagerTest, StringEstimatorWalksTheRangeInOrder) {
  StringStepEstimator step;
  process_.Init(&view_, 0, table_.Field("T:NAME"), &step, &pct_);
  process_.CASESENSITIVEVALUE = 0;
  process_.Reset();
  std::vector<uint8_t> pcts;
  while (process_.Next(1) == kViewRecord) pcts.push_back(pct_);
  ASSERT_EQ(pcts.size(), 4u);
  EXPECT_EQ(pcts.front(), 0);
  EXPECT_EQ(pcts.back(), 100);
  EXPECT_TRUE(std::is_sorted(pcts.begin(), pcts.end()));
}

TEST_F(ProcessManagerTest, ReadErrorWhileReadingLimitsFailsTheFirstNext) {
  process_.Init(&view_, 0, table_.Field("T:NAME"), &step_, &pct_);
  // Here the limits read at Reset fails. The error is held and reported by the first Next as
  // kViewError, although FailAfter(-1, 0) has switched failing off by then. The next Reset clears
  // the held error.
  table_.FailAfter(0, kErrFileSystemError);
  process_.Reset();
  table_.FailAfter(-1, 0);
  EXPECT_EQ(process_.Next(1), kViewError);
  EXPECT_EQ(process_.ReadError(), kErrFileSystemError);
  process_.Reset();
  EXPECT_EQ(process_.Next(1), kViewRecord);
  EXPECT_EQ(process_.ReadError(), 0);
}

TEST_F(ProcessManagerTest, ShutdownEndsTheView) {
  // A process may be set up without a field, estimator or percentage. After Shutdown, Next answers
  // kViewEnd until a Reset lifts the shutdown.
  process_.Init(&view_, 0, VarRef{}, nullptr, nullptr);
  process_.Reset();
  process_.Shutdown();
  EXPECT_TRUE(process_.IsShutDown());
  EXPECT_EQ(process_.Next(1), kViewEnd);
  process_.Reset();
  EXPECT_FALSE(process_.IsShutDown());
  EXPECT_EQ(process_.Next(1), kViewRecord);
}

}  // namespace
}  // namespace platform
