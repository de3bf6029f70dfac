#include "platform/ui/report_manager.h"

#include <algorithm>

#include "engine/entry/entry.h"

namespace platform {

ReportManager::ReportManager(Window* window, EventLoop* loop, ErrorManager* errors,
                             const Clock* clock)
    : WindowManager(window, loop),
      errors_(errors),
      clock_(clock != nullptr ? clock : &SystemClock::Instance()) {}

void ReportManager::Init(ProcessManager* process, ReportTarget* report, ReportPreview* previewer) {
  PROCESS = process;
  REPORT = report;
  PREVIEWER = previewer;
  open_tried_ = false;
  opened_ = false;
  confirmed_ = false;
  Loop()->SetTimer(TIMER);
}

void ReportManager::EndWalk(int32_t response) {
  RESPONSE = response;
  if (!Loop()->ClosePending()) PostClose();
  if (response == kRequestCompleted) Loop()->SetTimer(0);
}

int ReportManager::OpenReport() {
  if (PROCESS == nullptr) return 3;
  PROCESS->Reset();
  const int r = Next();
  if (r != 0) return r;
  if (REPORT != nullptr) {
    const int e = REPORT->Open();
    if (e != 0) {
      EndWalk(kRequestCancelled);
      return e;
    }
  }
  opened_ = true;
  return 0;
}

uint8_t ReportManager::Next() {
  const uint8_t r = PROCESS->Next(1);
  if (r == 5) {
    EndWalk(PROCESS->RECORDSPROCESSED != 0 ? kRequestCompleted : kRequestCancelled);
    return PROCESS->RECORDSPROCESSED != 0 ? 5 : 3;
  }
  if (r != 0) EndWalk(kRequestCancelled);
  return r;
}

uint8_t ReportManager::TakeRecord() {
  const uint8_t r = PROCESS->TakeRecord();
  if (r == 0) return Next();
  EndWalk(kRequestCompleted);
  return r;
}

int ReportManager::TakeWindowEvent(const Event& event) {
  if (event.kind != EventKind::kTimer || PROCESS == nullptr)
    return WindowManager::TakeWindowEvent(event);
  if (Loop()->ClosePending()) return kEventContinue;
  // A batch reads without waiting for anything: its reads share their reader
  // locks (leases), all given back when the batch ends, before the loop
  // waits for the next event. A message shown inside the batch gives them
  // back before it waits for its answer (ErrorManager).
  engine::entry::ReaderLeaseScope leases;
  if (!open_tried_) {
    open_tried_ = true;
    const int r = OpenReport();
    if (r != 0) {
      // An empty walk is "No Records"; a failed read was reported where it
      // happened and is not an empty report.
      if (errors_ != nullptr && PROCESS->ReadError() == 0 && PROCESS->RECORDSPROCESSED == 0) {
        errors_->Throw(kMsgNoRecords);
      }
      if (!Loop()->ClosePending()) EndWalk(kRequestCancelled);
      return kEventContinue;
    }
  }
  // The clock is looked at after every record while the batch's time
  // shows; while not a hundredth has passed, the records between looks
  // double, up to kMaxClockStride. A slice thus ends at most that many
  // records late, and only when they suddenly take the whole slice.
  const int32_t start = clock_->Now();
  int32_t stride = 1;
  int32_t next_look = 1;
  for (int32_t n = 1; n <= RECORDSPERCYCLE; ++n) {
    if (TakeRecord() != 0 || Loop()->ClosePending()) break;
    if (n != next_look) continue;
    const int32_t elapsed = ElapsedHundredths(start, clock_->Now());
    if (elapsed >= TIMESLICE) break;
    stride = elapsed == 0 ? std::min(stride * 2, kMaxClockStride) : 1;
    next_look = n + stride;
  }
  return kEventContinue;
}

int ReportManager::TakeCloseEvent() {
  if (opened_ && REPORT != nullptr) {
    if (RESPONSE == kRequestCompleted && REPORT->Finish() == 0) {
      confirmed_ = PREVIEWER == nullptr || PREVIEWER->Show(*REPORT);
    }
    REPORT->Close();
  }
  opened_ = false;
  return WindowManager::TakeCloseEvent();
}

void ReportManager::Shutdown() {
  if (PROCESS != nullptr && PROCESS->Initialised() && !PROCESS->IsShutDown()) PROCESS->Shutdown();
  if (opened_ && REPORT != nullptr) REPORT->Close();
  opened_ = false;
  WindowManager::Shutdown();
}

}  // namespace platform
