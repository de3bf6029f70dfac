/*
 * Tests the UI event loop and the window managers. EventLoop orders posted events, input and a
 * timer. ReportManager, driven by timer steps, takes records from a ProcessManager in batches that
 * print into a ReportTarget, then finishes, closes and previews, or cancels. WindowManager counts
 * refreshes and forced resets. Fakes log their calls so that tests can check the order.
 */
#include "platform/ui/report_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/memory_table.h"
#include "platform/files/process_manager.h"
#include "platform/files/record_view.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/window_memory.h"

namespace platform {
namespace {

// Order: posted events in the order they were posted, then the input source, then the timer. When
// none of them has anything, the result is kNone.
TEST(EventLoopTest, PostedEventsFirstThenInputThenTimer) {
  struct OneKey : EventSource {
    bool Poll(Event* e) override {
      if (used) return false;
      used = true;
      *e = Event{EventKind::kAccepted, 9};
      return true;
    }
    bool used = false;
  } input;
  FakeClock clock;
  EventLoop loop(&clock);
  EXPECT_EQ(loop.TakeNext().kind, EventKind::kNone) << "nothing can happen";
  loop.SetInput(&input);
  // The clock never moves, yet the timer still fires after the input, because an unpaced loop does
  // not wait for the period.
  loop.SetTimer(5);
  loop.PostAccepted(4);
  loop.PostCloseWindow();
  EXPECT_TRUE(loop.ClosePending());
  Event e = loop.TakeNext();
  EXPECT_EQ(e.kind, EventKind::kAccepted);
  EXPECT_EQ(e.control, 4);
  EXPECT_EQ(loop.TakeNext().kind, EventKind::kCloseWindow);
  EXPECT_FALSE(loop.ClosePending());
  e = loop.TakeNext();
  EXPECT_EQ(e.control, 9);
  EXPECT_EQ(loop.TakeNext().kind, EventKind::kTimer);
  // A period of 0 turns the timer off.
  loop.SetTimer(0);
  EXPECT_EQ(loop.TakeNext().kind, EventKind::kNone);
}

// Logs Open, Finish and Close. Open returns open_error and every band prints with 0.
class Report : public ReportTarget {
 public:
  int Open() override {
    log.push_back("open");
    return open_error;
  }
  int PrintBand(int32_t band) override { return 0; }
  int Finish() override {
    log.push_back("finish");
    return 0;
  }
  void Close() override { log.push_back("close"); }
  int32_t PageCount() const override { return 1; }
  std::vector<std::string> log;
  int open_error = 0;
};

// Counts how often it is shown and returns answer, which the manager reports through
// OutputConfirmed.
class Preview : public ReportPreview {
 public:
  bool Show(ReportTarget&) override {
    ++shown;
    return answer;
  }
  int shown = 0;
  bool answer = true;
};

// A plain one-table report: every record printed as band 1.
class PrintingProcess : public ProcessManager {
 public:
  explicit PrintingProcess(Report* report) : report_(report) {}
  // The band's print result is passed back as the status of the record.
  uint8_t TakeRecord() override {
    ++taken;
    return report_->PrintBand(1);
  }
  int taken = 0;

 private:
  Report* report_;
};

class ReportManagerTest : public ::testing::Test {
 protected:
  // A one-field table is viewed through view_, errors go to the recording presenter, and the
  // process is initialised over that view.
  ReportManagerTest()
      : table_("T", RecordLayout{FieldOf("T:ID", ValueType::kLong)}), view_(&table_) {
    errors_.SetPresenter(&presenter_);
    process_.Init(&view_, 0, VarRef{}, nullptr, nullptr);
  }

  void Rows(int n) {
    for (int i = 1; i <= n; ++i) {
      table_.Field("T:ID").SetReal(i);
      table_.AddRow();
    }
  }

  class Manager : public ReportManager {
   public:
    using ReportManager::ReportManager;
    // The base window is set up first, then control 4 becomes the cancel button, then the three
    // pointers are handed over. Bind must therefore run before Start or Run.
    int Init() override {
      const int r = WindowManager::Init();
      SetCancelControl(4);
      ReportManager::Init(process, report, preview);
      return r;
    }
    ProcessManager* process = nullptr;
    ReportTarget* report = nullptr;
    ReportPreview* preview = nullptr;
  };

  MemoryTable table_;
  RecordView view_;
  Report report_;
  Preview preview_;
  PrintingProcess process_{&report_};
  MemoryWindow window_;
  FakeClock clock_;
  EventLoop loop_{&clock_};
  ErrorManager errors_;
  RecordingPresenter presenter_;
  // Declared last so that everything it points to is built before it.
  Manager manager_{&window_, &loop_, &errors_, &clock_};

  void Bind() {
    manager_.process = &process_;
    manager_.report = &report_;
    manager_.preview = &preview_;
  }
};

TEST_F(ReportManagerTest, CompletedRunFinishesAndPreviews) {
  Rows(250);
  Bind();
  ASSERT_TRUE(manager_.Start());
  int timer_events = 0;
  while (manager_.Step()) ++timer_events;
  EXPECT_EQ(manager_.Finish(), kRequestCompleted);
  EXPECT_EQ(process_.taken, 250);
  EXPECT_EQ(timer_events, 3) << "batches of RECORDSPERCYCLE (100)";
  EXPECT_EQ(report_.log, (std::vector<std::string>{"open", "finish", "close"}));
  EXPECT_EQ(preview_.shown, 1);
  EXPECT_TRUE(manager_.OutputConfirmed());
  EXPECT_TRUE(process_.IsShutDown());
}

// A batch ends when its time slice is used up, whatever the count.
TEST_F(ReportManagerTest, TimeSliceEndsABatch) {
  Rows(10);
  Bind();
  class TickingProcess : public PrintingProcess {
   public:
    TickingProcess(Report* r, FakeClock* c) : PrintingProcess(r), clock(c) {}
    uint8_t TakeRecord() override {
      clock->Advance(10);
      return PrintingProcess::TakeRecord();
    }
    FakeClock* clock;
  } ticking(&report_, &clock_);
  ticking.Init(&view_, 0, VarRef{}, nullptr, nullptr);
  manager_.process = &ticking;
  // Each record moves the clock 10. After two records 20 < 25, after the third 30 ≥ 25, so the
  // batch stops at 3.
  manager_.TIMESLICE = 25;
  ASSERT_TRUE(manager_.Start());
  ASSERT_TRUE(manager_.Step());
  EXPECT_EQ(ticking.taken, 3);
}

TEST_F(ReportManagerTest, EmptyProcessShowsNoRecordsAndCancels) {
  Bind();
  // With no rows the report is never opened: the message is shown and the run cancels.
  EXPECT_EQ(manager_.Run(), kRequestCancelled);
  EXPECT_TRUE(report_.log.empty()) << "never opened";
  ASSERT_EQ(presenter_.shown.size(), 1u);
  EXPECT_EQ(presenter_.shown[0].text, "There are no records available to process.");
  EXPECT_EQ(preview_.shown, 0);
}

TEST_F(ReportManagerTest, CancelButtonDiscardsTheReport) {
  Rows(5);
  Bind();
  manager_.RECORDSPERCYCLE = 2;
  ASSERT_TRUE(manager_.Start());
  ASSERT_TRUE(manager_.Step());
  // Accepting control 4, the cancel button, after the first batch of 2 closes the report without
  // Finish or preview.
  loop_.PostAccepted(4);
  while (manager_.Step()) {
  }
  EXPECT_EQ(manager_.Finish(), kRequestCancelled);
  EXPECT_EQ(process_.taken, 2);
  EXPECT_EQ(report_.log, (std::vector<std::string>{"open", "close"}));
  EXPECT_EQ(preview_.shown, 0);
}

TEST_F(ReportManagerTest, ReportThatCannotOpenCancelsWithoutNoRecords) {
  Rows(3);
  Bind();
  // An Open failure takes no records and shows no "no records" message.
  report_.open_error = 5;
  EXPECT_EQ(manager_.Run(), kRequestCancelled);
  EXPECT_EQ(process_.taken, 0);
  EXPECT_TRUE(presenter_.shown.empty());
  EXPECT_EQ(report_.log, (std::vector<std::string>{"open"}));
}

TEST_F(ReportManagerTest, FailedInitCancelsWithoutRunning) {
  class Refusing : public ReportManager {
   public:
    using ReportManager::ReportManager;
    int Init() override { return 3; }
  } refusing(&window_, &loop_, &errors_, &clock_);
  // A timer is set so that a run would have events if Init were ignored.
  loop_.SetTimer(1);
  EXPECT_EQ(refusing.Run(), kRequestCancelled);
  EXPECT_FALSE(refusing.Closed());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Paced, the loop waits on the clock for the timer's period; input that
// arrives meanwhile is delivered at once.
TEST(EventLoopTest, PacedTimerWaitsForItsPeriod) {
  // Each poll moves the clock 1, and the key comes on poll number key_at.
  struct TickingInput : EventSource {
    bool Poll(Event* e) override {
      clock->Advance(1);
      ++polls;
      if (polls == key_at) {
        *e = Event{EventKind::kAccepted, 4};
        return true;
      }
      return false;
    }
    FakeClock* clock = nullptr;
    int polls = 0;
    int key_at = -1;
  } input;
  FakeClock clock(1000);
  input.clock = &clock;
  EventLoop loop(&clock);
  loop.SetInput(&input);
  loop.SetPaced(true);
  loop.SetTimer(5);
  // Paced, the timer fires only after at least 5 units have passed, with the input polled
  // meanwhile.
  EXPECT_EQ(loop.TakeNext().kind, EventKind::kTimer);
  EXPECT_GE(clock.Now() - 1000, 5);
  // The key arrives 3 polls later, before a second period is up, and is returned at once.
  input.key_at = input.polls + 3;
  const Event e = loop.TakeNext();
  EXPECT_EQ(e.kind, EventKind::kAccepted);
  EXPECT_EQ(e.control, 4);
}

TEST(WindowManagerTest, RefreshesAfterEventsAndCountsForcedResets) {
  struct Counting : WindowManager {
    using WindowManager::WindowManager;
    void Refresh() override { ++refreshes; }
    int refreshes = 0;
  };
  MemoryWindow window;
  EventLoop loop;
  Counting manager(&window, &loop);
  ASSERT_TRUE(manager.Start());
  loop.PostAccepted(2);
  loop.PostCloseWindow();
  // The first Step handles the accept and refreshes. The second handles the close and returns
  // false without refreshing.
  EXPECT_TRUE(manager.Step());
  EXPECT_FALSE(manager.Step());
  EXPECT_EQ(manager.refreshes, 1) << "not after the close";
  // Only Reset(1) counts as forced, but both resets refresh: 1 + 2 = 3.
  manager.Reset(1);
  manager.Reset(0);
  EXPECT_EQ(manager.FORCEDRESET, 1);
  EXPECT_EQ(manager.refreshes, 3);
  EXPECT_EQ(manager.Finish(), kRequestCancelled) << "closed undecided";
}

}  // namespace
}  // namespace platform
