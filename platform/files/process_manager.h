#pragma once

#include <cstdint>

#include "platform/files/held_value.h"
#include "platform/files/step_estimator.h"
#include "platform/files/view_manager.h"
#include "platform/ui/window.h"
#include "platform/values/var_ref.h"

namespace platform {

// The process manager: reads a view record by record, counts the records
// and keeps a percentage of the work done, estimated from the value of one
// field (VALUEFIELD) by a step estimator between the range's first and last
// values. Derived processes override the operations to act on each record.
//
// Results of Next: kViewRecord (0), kViewEnd (5), kViewError (3).
class ProcessManager {
 public:
  ProcessManager() = default;
  ProcessManager(const ProcessManager&) = delete;
  ProcessManager& operator=(const ProcessManager&) = delete;
  virtual ~ProcessManager() = default;

  // Binds the view, the text control (0: none), the value field, the step
  // estimator (may be null: no percentage) and the percentage cell (may be
  // null); sets the cell to 0 and CASESENSITIVEVALUE to 1. None is owned.
  void Init(ViewManager* view, int32_t text_control, const VarRef& value_field, StepEstimator* step,
            uint8_t* percentile);
  // The window whose controls the process shows its progress in (not owned).
  virtual void SetWindow(Window* window) { window_ = window; }
  Window* GetWindow() const { return window_; }

  // Positions the view at the start of its range, RECORDSPROCESSED = 0, and
  // gives the step estimator the range's first and last values.
  virtual void Reset();
  // Reads the next record of the range; every record read adds 1 to
  // RECORDSPROCESSED and updates the percentage (UpdateDisplay when it
  // changed, never above 100). `take` is for derived processes; the base
  // reads the same either way.
  virtual uint8_t Next(uint8_t take = 1);
  // Takes the current record; the base has nothing to do and answers 0.
  virtual uint8_t TakeRecord();
  // Called when the percentage changed; the base shows nothing.
  virtual void UpdateDisplay();
  // Ends the view's reading.
  virtual void Shutdown();

  bool Initialised() const { return view_ != nullptr; }
  bool IsShutDown() const { return shut_down_; }
  ViewManager* View() const { return view_; }
  // The error number of the last read that failed, 0 when none since Reset.
  int ReadError() const;

  int32_t RECORDSPROCESSED = 0;
  uint8_t* PERCENTILE = nullptr;
  int32_t PTEXT = 0;
  StepEstimator* STEPMGR = nullptr;
  VarRef VALUEFIELD;
  uint8_t CASESENSITIVEVALUE = 1;

 protected:
  // Positions the view only (no count, no limits).
  void ResetView();

 private:
  void UpdatePercentile();

  ViewManager* view_ = nullptr;
  Window* window_ = nullptr;
  bool shut_down_ = false;
  int reset_error_ = 0;
  HeldValue first_;
  HeldValue last_;
  HeldValue value_;
};

}  // namespace platform
