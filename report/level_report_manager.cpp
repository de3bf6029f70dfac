/*
 * Walks a tree of LevelProcess levels depth first, one record per Next call, with PROCESSSTACK
 * recording which parents still have children to start. Next pushes the current level when its
 * record has children, and NextRecord then descends into them, moves on within a level, or pops
 * back to the parent. The final result decides whether the walk completes or is cancelled.
 * TakeRecord starts a level on its first record, takes the record and moves on. Report opening and
 * window events only track REPORTOPENED and TIMEROFF around the base report manager.
 */
#include "report/level_report_manager.h"

namespace report {

namespace {
constexpr uint8_t kRecord = 0;
constexpr uint8_t kEnd = 5;
constexpr uint8_t kCancel = 3;
}  // namespace

LevelReportManager::LevelReportManager(platform::Window* window, platform::EventLoop* loop,
                                       platform::ErrorManager* errors, const platform::Clock* clock)
    : platform::ReportManager(window, loop, errors, clock),
      PROCESSSTACK(std::make_unique<std::vector<ProcessStackEntry>>()) {}

LevelReportManager::~LevelReportManager() {
  for (ProcessStackEntry& entry : *PROCESSSTACK) entry.P = nullptr;
  PROCESSSTACK.reset();
}

void LevelReportManager::Init(LevelProcess* root, platform::ReportTarget* report,
                              platform::ReportPreview* previewer) {
  XPROCESS = root;
  platform::ReportManager::Init(root, report, previewer);
}

void LevelReportManager::SetCurrent(LevelProcess* level) {
  XPROCESS = level;
  PROCESS = level;
}

void LevelReportManager::Push(LevelProcess* level) {
  // The new entry goes to the front, the top, with PX 1, so its first child starts next.
  PROCESSSTACK->insert(PROCESSSTACK->begin(), ProcessStackEntry{level, 1});
}

void LevelReportManager::Pop() {
  SetCurrent(PROCESSSTACK->front().P);
  PROCESSSTACK->erase(PROCESSSTACK->begin());
}

int LevelReportManager::OpenReport() {
  const int r = platform::ReportManager::OpenReport();
  // REPORTOPENED is 1 only when the base open returns 0.
  REPORTOPENED = r == 0 ? 1 : 0;
  return r;
}

uint8_t LevelReportManager::Next() {
  bool pushed = false;
  // Only a level that has read a record and has children is pushed, so NextRecord descends into
  // the children of that record.
  if (XPROCESS->RECORDSPROCESSED != 0 && !XPROCESS->PLIST->empty()) {
    Push(XPROCESS);
    pushed = true;
  }
  const uint8_t r = NextRecord(pushed);
  if (r == kRecord) return kRecord;
  if (r == kEnd) {
    if (XPROCESS->RECORDSPROCESSED != 0) {
      EndWalk(platform::kRequestCompleted);
      TIMEROFF = 1;
      return kEnd;
    }
    EndWalk(platform::kRequestCancelled);
    return kCancel;
  }
  // A read error, or an interrupt other than 5: the walk cannot go on
  // without taking the current record twice, so it is cancelled.
  EndWalk(platform::kRequestCancelled);
  return kCancel;
}

uint8_t LevelReportManager::NextRecord(bool descend) {
  // Trace for a root R with children A and B after R takes a record. Next pushes R with PX 1. A is
  // reset to R's record and read; if A has a record, it becomes current and PX is now 2. When A
  // ends, PX 2 still names B, so B starts. When B ends, PX 3 is past the list, so R is popped and
  // reads its next record.
  if (descend) {
    ProcessStackEntry& top = PROCESSSTACK->front();
    std::vector<LevelChild>& children = *top.P->PLIST;
    while (top.PX <= static_cast<int32_t>(children.size())) {
      LevelProcess* child = children[static_cast<size_t>(top.PX - 1)].P;
      ++top.PX;
      SetCurrent(child);
      child->Reset();
      const uint8_t r = child->Next(1);
      if (r != kEnd) return r;
      // A child with nothing under this parent record gets NoRecords, and the next child is tried.
      // If no child has records, the parent becomes current again.
      child->NoRecords();
    }
    Pop();
  }
  const uint8_t interrupt = XPROCESS->Interrupt();
  if (interrupt != 0) return interrupt;
  const uint8_t r = XPROCESS->Next(1);
  if (r != kEnd) return r;
  if (PROCESSSTACK->empty()) return kEnd;
  const ProcessStackEntry& top = PROCESSSTACK->front();
  // A level that ended while its parent still has children left starts the next sibling. Otherwise
  // the parent is popped and continues with its own records.
  if (top.PX <= static_cast<int32_t>(top.P->PLIST->size())) return NextRecord(true);
  Pop();
  return NextRecord(false);
}

uint8_t LevelReportManager::TakeRecord() {
  // LevelStart runs before a level's first take, so STARTED is 1 when Next later takes rollups;
  // CYCLECOUNTER counts every take.
  if (XPROCESS->STARTED == 0) XPROCESS->LevelStart();
  ++CYCLECOUNTER;
  const uint8_t r = XPROCESS->TakeRecord();
  if (r == 0) return Next();
  // The level refused its record: the walk stops here as complete. Popping
  // every entry leaves the root current.
  while (!PROCESSSTACK->empty()) Pop();
  EndWalk(platform::kRequestCompleted);
  return 0;
}

int LevelReportManager::TakeWindowEvent(const platform::Event& event) {
  // After the walk has completed, timer events return kEventContinue without reaching the base
  // handler.
  if (event.kind == platform::EventKind::kTimer && TIMEROFF == 1) return platform::kEventContinue;
  return platform::ReportManager::TakeWindowEvent(event);
}

int LevelReportManager::TakeCloseEvent() {
  // REPORTOPENED is cleared before the base handles the close.
  REPORTOPENED = 0;
  return platform::ReportManager::TakeCloseEvent();
}

}  // namespace report
