// Levels over in-memory tables, a report that records what it prints and a
// driver run on a scripted event loop: the pieces the walk tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors/error_manager.h"
#include "platform/files/memory_table.h"
#include "platform/files/record_view.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/report_target.h"
#include "platform/ui/window_clock.h"
#include "platform/ui/window_memory.h"
#include "report/level_process.h"
#include "report/level_report_manager.h"

namespace report::walk {

// Everything the walk did, in order.
using Log = std::vector<std::string>;

class RecordingReport : public platform::ReportTarget {
 public:
  explicit RecordingReport(Log* log) : log_(log) {}
  int Open() override;
  int PrintBand(int32_t band) override;
  int Finish() override;
  void Close() override;
  int32_t PageCount() const override { return static_cast<int32_t>(bands.size() + 9) / 10; }

  std::vector<int32_t> bands;
  bool opened = false;
  bool finished = false;

 private:
  Log* log_;
};

// A level that writes its hooks into the log as "<name> <hook> [<id>]".
class LoggingLevel : public LevelProcess {
 public:
  LoggingLevel(std::string name, Log* log, platform::VarRef id)
      : name_(std::move(name)), log_(log), id_(id) {}

  uint8_t TakeRecord() override;
  void PrepareRecord() override;
  void LevelStart() override;
  void LevelEnd() override;
  void NoRecords() override;
  uint8_t IncludeInTotal(std::string_view name) override;

  // Optional overrides of the hooks' answers.
  std::function<uint8_t(std::string_view)> include;
  std::function<uint8_t()> take_answer;
  // Logs PrepareRecord too.
  bool log_prepare = false;
  // The driver, to note the stack depth at every take.
  const LevelReportManager* driver = nullptr;
  size_t deepest_stack = 0;

 private:
  std::string Id() const;

  std::string name_;
  Log* log_;
  platform::VarRef id_;
};

// A table "<P>" with fields <P>:PARENT, <P>:ID (LONG), <P>:NAME STRING(10),
// <P>:AMOUNT (LONG), key <P>:BYPARENT (PARENT, ID), a view over it in that
// order and a level on the view.
class Node {
 public:
  Node(const std::string& prefix, Log* log);

  void Row(int32_t parent, int32_t id, const char* name = "", int32_t amount = 0);
  // Reads the rows whose PARENT is the parent's current ID; becomes the
  // parent's next child.
  void Attach(Node& parent);
  // Init of the level on the view (no controls unless given).
  void Init(int32_t text_control = 0, int32_t progress_control = 0,
            platform::StepEstimator* step = nullptr);

  platform::VarRef Field(const char* name);

  std::string prefix;
  platform::MemoryTable table;
  platform::RecordView view;
  LoggingLevel level;
};

// The driver as a procedure would derive it: its window initialisation makes
// control 4 the cancel button and starts the walk at the root.
class TestDriver : public LevelReportManager {
 public:
  TestDriver(platform::Window* window, platform::EventLoop* loop, platform::ErrorManager* errors,
             const platform::Clock* clock, Log* log)
      : LevelReportManager(window, loop, errors, clock), log_(log) {}

  int Init() override;
  uint8_t Next() override;

  LevelProcess* root = nullptr;
  platform::ReportTarget* report = nullptr;

 private:
  Log* log_;
};

// A window with the progress window's controls (1 thermometer, 2 text,
// 4 cancel), a driver on a fake clock, and the error messages shown.
class Walk {
 public:
  Walk();

  // Runs the whole report over `root`; returns the run's response.
  int32_t Run(Node& root);
  // Starts the run without running the loop (step with driver.Step()).
  bool Start(Node& root);
  // Gives every node the window and the driver.
  void Watch(std::initializer_list<Node*> nodes);

  Log log;
  platform::MemoryWindow window;
  platform::FakeClock clock;
  platform::EventLoop loop{&clock};
  platform::ErrorManager errors;
  platform::RecordingPresenter presenter;
  RecordingReport report{&log};
  TestDriver driver{&window, &loop, &errors, &clock, &log};
};

}  // namespace report::walk
