#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/files/process_manager.h"
#include "platform/files/step_estimator.h"
#include "platform/files/view_manager.h"
#include "platform/queue/queue.h"
#include "platform/ui/window.h"
#include "platform/values/var_ref.h"
#include "report/progress_manager.h"
#include "report/sorted_set.h"
#include "report/total_manager.h"
#include "report/total_processor.h"

namespace report {

class LevelProcess;

// An entry of a level's child list.
struct LevelChild {
  LevelProcess* P = nullptr;
};

// One table level of a nested report: reads its view (or its sorted set) in
// order within the range of the parent's current record, takes its totals
// when a record is taken and its rollups when it moves past a record whose
// children are complete, and calls the hooks a report overrides to print
// bands and to filter or compute values. The walk over the tree of levels is
// LevelReportManager's.
//
// The level owns its child list (not the children), its progress manager,
// both total managers and its sorted set. Children must outlive the level's
// walk; destroying a parent after its children is safe (the child list is
// cleared before the final shutdown).
class LevelProcess : public platform::ProcessManager, public TotalProcessor {
 public:
  // Construct: the empty child list, the progress manager and both total
  // managers, owned by TOTALPROCESSOR (this level).
  LevelProcess();
  LevelProcess(const LevelProcess&) = delete;
  LevelProcess& operator=(const LevelProcess&) = delete;
  // Destroy: releases what the level owns, then shuts the level down if it
  // was initialised and not shut down yet.
  ~LevelProcess() override;

  // Binds the view (not owned) with no text control, the value field and the
  // step estimator, PCT as the percentage cell; then SetupLevel; then SC,
  // PTEXT and the progress control. A setup hook thus still sees PTEXT and
  // the progress control unset.
  void Init(platform::ViewManager* view, int32_t text_control, int32_t progress_control,
            const platform::VarRef& value_field, platform::StepEstimator* step);
  // Also gives the window to the progress manager.
  void SetWindow(platform::Window* window) override;

  // Appends a child level (not owned); children are visited in this order.
  void AddChild(LevelProcess* level);
  // Creates the level's sorted set over the caller's queues.
  void CreateSortedSet(std::string_view order, platform::Queue* cache_queue,
                       platform::Queue* sort_queue);

  // Every child's Shutdown, in PLIST order, then the level's own view ends.
  void Shutdown() override;
  // Resets totals and rollups and positions the level at the start of its
  // range; with a sorted set, reads the whole range into it.
  void Reset() override;
  // Takes the rollups of the record it leaves (while started, when take is
  // non-zero), reads the next record (from the sorted set when there is one
  // and take is non-zero), calls LevelEnd when it runs out after having read
  // records, else PrepareRecord for the record read.
  uint8_t Next(uint8_t take = 1) override;
  // Takes the totals of TOTALMGR; 0.
  uint8_t TakeRecord() override;
  // Shows PCT in the progress indicator and, with PTEXT, as "37% Complete".
  void UpdateDisplay() override;

  // TotalProcessor.
  uint8_t ValidateTotal(std::string_view name) override;
  void TotalReset(std::string_view name) override;
  void TotalEnded(std::string_view name) override;

  // Hooks.
  virtual uint8_t IncludeInTotal(std::string_view name);
  virtual void PrepareRecord();
  virtual void LevelStart();
  virtual void LevelEnd();
  virtual void NoRecords();
  virtual uint8_t Interrupt();
  virtual void SetupLevel();

  TotalProcessor* TOTALPROCESSOR = nullptr;
  std::unique_ptr<std::vector<LevelChild>> PLIST;
  std::unique_ptr<ProgressManager> PROGRESSMGR;
  std::unique_ptr<TotalManager> TOTALMGR;
  std::unique_ptr<TotalManager> ROLLUPMGR;
  std::unique_ptr<SortedSet> SORTEDSET;
  platform::StepEstimator* SC = nullptr;
  uint16_t PROGRESSCONTROLOFFSET = 0;
  uint8_t STARTED = 0;
  uint8_t PCT = 0;

 private:
  // Error number of a failed read while filling the sorted set; the set's
  // rows are then incomplete and the level answers 3 instead of them.
  int fill_error_ = 0;
};

}  // namespace report
