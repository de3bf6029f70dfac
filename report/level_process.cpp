/*
 * Drives one level of a nested report over its view, keeping totals, rollups and an optional
 * sorted set in step with the records read. Reset positions the level and, when there is a sorted
 * set, fills it by reading the base view to the end. Next then serves records from the set or the
 * view, takes rollups of the record being left and calls the hooks. TakeRecord takes totals before
 * the base takes the record. STARTED gates rollup taking, and both total managers call back into
 * this level as their TotalProcessor.
 */
#include "report/level_process.h"

#include <string>

namespace report {

// TOTALPROCESSOR is this level, so the Init calls route both managers' total callbacks
// (ValidateTotal, TotalReset, TotalEnded) here.
LevelProcess::LevelProcess()
    : TOTALPROCESSOR(this),
      PLIST(std::make_unique<std::vector<LevelChild>>()),
      PROGRESSMGR(std::make_unique<ProgressManager>()),
      TOTALMGR(std::make_unique<TotalManager>()),
      ROLLUPMGR(std::make_unique<TotalManager>()) {
  TOTALMGR->Init(TOTALPROCESSOR);
  ROLLUPMGR->Init(TOTALPROCESSOR);
}

LevelProcess::~LevelProcess() {
  // Children may be gone already: forget them before the shutdown below.
  if (PLIST) {
    for (LevelChild& child : *PLIST) child.P = nullptr;
    PLIST.reset();
  }
  if (PROGRESSMGR) {
    PROGRESSMGR->Release();
    PROGRESSMGR.reset();
  }
  if (TOTALMGR) TOTALMGR->Kill();
  TOTALMGR.reset();
  if (ROLLUPMGR) ROLLUPMGR->Kill();
  ROLLUPMGR.reset();
  if (SORTEDSET) SORTEDSET->Kill();
  SORTEDSET.reset();
  // Shutdown is called by qualified name, running this class's version. Since the child list is
  // already gone, only the level's own view is ended.
  if (Initialised() && !IsShutDown()) LevelProcess::Shutdown();
}

void LevelProcess::Init(platform::ViewManager* view, int32_t text_control, int32_t progress_control,
                        const platform::VarRef& value_field, platform::StepEstimator* step) {
  platform::ProcessManager::Init(view, 0, value_field, step, &PCT);
  SetupLevel();
  SC = step;
  PTEXT = text_control;
  PROGRESSMGR->ACTIVECONTROL = progress_control;
}

void LevelProcess::SetWindow(platform::Window* window) {
  platform::ProcessManager::SetWindow(window);
  PROGRESSMGR->SetWindow(window);
}

void LevelProcess::AddChild(LevelProcess* level) {
  PLIST->push_back(LevelChild{level});
}

void LevelProcess::CreateSortedSet(std::string_view order, platform::Queue* cache_queue,
                                   platform::Queue* sort_queue) {
  if (SORTEDSET) SORTEDSET->Kill();
  SORTEDSET = std::make_unique<SortedSet>();
  SORTEDSET->Init(order, cache_queue, sort_queue);
}

void LevelProcess::Shutdown() {
  if (PLIST) {
    for (LevelChild& child : *PLIST) {
      if (child.P != nullptr) child.P->Shutdown();
    }
  }
  platform::ProcessManager::Shutdown();
}

void LevelProcess::Reset() {
  TOTALMGR->ResetAll();
  ROLLUPMGR->ResetAll();
  fill_error_ = 0;
  if (!SORTEDSET) {
    platform::ProcessManager::Reset();
    return;
  }
  RECORDSPROCESSED = 0;
  ResetView();
  SORTEDSET->Reset();
  // The base reads: no rollups, hooks or level end while filling.
  for (;;) {
    const uint8_t r = platform::ProcessManager::Next(1);
    if (r == platform::kViewRecord) {
      SORTEDSET->Add();
      continue;
    }
    // A read error ends the fill. fill_error_ keeps the view's error number when there is one,
    // otherwise the result code, and Next answers kViewError from then on until the next Reset.
    if (r != platform::kViewEnd) fill_error_ = ReadError() != 0 ? ReadError() : r;
    break;
  }
}

uint8_t LevelProcess::Next(uint8_t take) {
  // Rollups are taken when a started level moves past its record, before the next read. With take
  // 0, the level reads through the base without taking rollups and without PrepareRecord.
  if (STARTED == 1 && take != 0) ROLLUPMGR->TakeAll();
  uint8_t r;
  if (SORTEDSET && take != 0) {
    r = fill_error_ != 0 ? platform::kViewError : SORTEDSET->Next();
  } else {
    r = platform::ProcessManager::Next(take);
  }
  if (r == platform::kViewEnd) {
    // An end with RECORDSPROCESSED still 0 skips LevelEnd, leaving STARTED and the totals as they
    // are.
    if (RECORDSPROCESSED != 0) LevelEnd();
  } else if (r == platform::kViewRecord && take != 0) {
    PrepareRecord();
  }
  return r;
}

uint8_t LevelProcess::TakeRecord() {
  TOTALMGR->TakeAll();
  return platform::ProcessManager::TakeRecord();
}

void LevelProcess::UpdateDisplay() {
  PROGRESSMGR->Update(PCT);
  platform::Window* window = GetWindow();
  // PTEXT 0 means there is no text control, and no text is shown without a window.
  if (PTEXT != 0 && window != nullptr) {
    window->SetText(PTEXT, std::to_string(PCT) + "% Complete");
    window->Display(PTEXT);
  }
}

uint8_t LevelProcess::ValidateTotal(std::string_view name) {
  // Forwards to the IncludeInTotal hook, whose default of 1 includes every total.
  return IncludeInTotal(name);
}

void LevelProcess::TotalReset(std::string_view /*name*/) {}

void LevelProcess::TotalEnded(std::string_view /*name*/) {}

uint8_t LevelProcess::IncludeInTotal(std::string_view /*name*/) {
  return 1;
}

void LevelProcess::PrepareRecord() {}

void LevelProcess::LevelStart() {
  STARTED = 1;
}

void LevelProcess::LevelEnd() {
  TOTALMGR->EndAll();
  ROLLUPMGR->EndAll();
  // Clearing STARTED stops Next from taking rollups until LevelStart runs again.
  STARTED = 0;
}

void LevelProcess::NoRecords() {}

uint8_t LevelProcess::Interrupt() {
  return 0;
}

void LevelProcess::SetupLevel() {}

}  // namespace report
