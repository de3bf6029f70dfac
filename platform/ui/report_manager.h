#pragma once

#include <cstdint>

#include "platform/errors/error_manager.h"
#include "platform/files/process_manager.h"
#include "platform/ui/report_target.h"
#include "platform/ui/window_clock.h"
#include "platform/ui/window_manager.h"

namespace platform {

// Records a batch may take between two readings of the clock.
constexpr int32_t kMaxClockStride = 16;

// The report manager: a window manager for a progress window that walks a
// process and prints a report. The first timer event opens the report
// (OpenReport: reset the process, fetch the first record, open the report
// only when there is one); every timer event then runs a batch of
// TakeRecord calls, up to RECORDSPERCYCLE records and at most TIMESLICE
// hundredths of a second, stopping early once the close event is pending.
// Within a batch the clock is read after every record once time shows, and
// up to kMaxClockStride records apart while it does not.
// When the walk ends the close event finishes the report (and shows the
// preview) after a complete run, or discards it after a cancelled one.
//
// Process, report, previewer, error manager and clock are not owned.
class ReportManager : public WindowManager {
 public:
  ReportManager(Window* window, EventLoop* loop, ErrorManager* errors = nullptr,
                const Clock* clock = nullptr);

  using WindowManager::Init;
  // Binds the process, the report and the previewer (may be null: no
  // preview) and starts the window's timer.
  void Init(ProcessManager* process, ReportTarget* report, ReportPreview* previewer);

  // Resets the process and fetches the first record; opens the report only
  // when that answered 0. Returns that answer, or the report's open error.
  virtual int OpenReport();
  // The next record: 0, or non-zero when the walk ended (5 completed, 3
  // cancelled; RESPONSE is set and the close event posted).
  virtual uint8_t Next();
  // Takes the current record and fetches the next; non-zero ends the batch.
  virtual uint8_t TakeRecord();

  int TakeWindowEvent(const Event& event) override;
  int TakeCloseEvent() override;
  // Shuts the current process down and closes a report left open.
  void Shutdown() override;

  bool ReportOpen() const { return opened_; }
  // True when the preview confirmed the output (or there was no preview)
  // after a complete run.
  bool OutputConfirmed() const { return confirmed_; }
  ReportTarget* Report() const { return REPORT; }

  ProcessManager* PROCESS = nullptr;
  ReportTarget* REPORT = nullptr;
  ReportPreview* PREVIEWER = nullptr;
  int32_t RECORDSPERCYCLE = 100;
  int32_t TIMESLICE = 25;  // hundredths of a second per timer event
  int32_t TIMER = 1;       // the progress window's timer period

 protected:
  ErrorManager* Errors() const { return errors_; }
  // Ends the walk: RESPONSE, the close event, and (when completed) the
  // timer off.
  void EndWalk(int32_t response);

 private:
  ErrorManager* errors_;
  const Clock* clock_;
  bool open_tried_ = false;
  bool opened_ = false;
  bool confirmed_ = false;
};

}  // namespace platform
