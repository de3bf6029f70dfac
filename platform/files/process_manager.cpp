/*
 * Drives a view through one pass: Reset positions it and, when an estimator and a bound value
 * field are set, gets the range's first and last values of that field and hands them to the
 * estimator; each record Next reads is then counted and turned into a percentage. With
 * CASESENSITIVEVALUE 0 both limits and each value are upper-cased, so the estimator compares like
 * with like.
 */
#include "platform/files/process_manager.h"

namespace platform {

void ProcessManager::Init(ViewManager* view, int32_t text_control, const VarRef& value_field,
                          StepEstimator* step, uint8_t* percentile) {
  view_ = view;
  PTEXT = text_control;
  VALUEFIELD = value_field;
  STEPMGR = step;
  PERCENTILE = percentile;
  if (PERCENTILE != nullptr) *PERCENTILE = 0;
  CASESENSITIVEVALUE = 1;
  shut_down_ = false;
}

void ProcessManager::ResetView() {
  shut_down_ = false;
  reset_error_ = 0;
  if (view_ != nullptr) view_->Reset();
}

void ProcessManager::Reset() {
  RECORDSPROCESSED = 0;
  // Without an estimator or a value field there is no percentage to keep, so only the view is
  // positioned.
  if (view_ == nullptr || STEPMGR == nullptr || !VALUEFIELD.IsBound()) {
    ResetView();
    return;
  }
  shut_down_ = false;
  // The limits and the start of the range in one pass of the view.
  const int limits_error = view_->ResetWithLimits(VALUEFIELD, &first_, &last_);
  if (CASESENSITIVEVALUE == 0) {
    first_.Ref().UpperCase();
    last_.Ref().UpperCase();
  }
  STEPMGR->SetLimit(first_.Ref(), last_.Ref());
  // A failure while reading the limits is a read error of this range.
  reset_error_ = limits_error;
}

uint8_t ProcessManager::Next(uint8_t /*take*/) {
  if (view_ == nullptr) return kViewError;
  // reset_error_ is set only by a limits failure in Reset, so every read fails until the next
  // Reset.
  if (reset_error_ != 0) return kViewError;
  const uint8_t r = view_->Next();
  if (r != kViewRecord) return r;
  ++RECORDSPROCESSED;
  UpdatePercentile();
  return kViewRecord;
}

void ProcessManager::UpdatePercentile() {
  if (STEPMGR == nullptr || PERCENTILE == nullptr) return;
  const VarRef* value = &VALUEFIELD;
  if (CASESENSITIVEVALUE == 0 && VALUEFIELD.IsBound()) {
    value_.CopyFrom(VALUEFIELD);
    value_.Ref().UpperCase();
    value = &value_.Ref();
  }
  uint8_t pct = STEPMGR->GetPercentile(*value);
  if (pct > 100) pct = 100;
  // The display is told only of a change, not of every record.
  if (pct != *PERCENTILE) {
    *PERCENTILE = pct;
    UpdateDisplay();
  }
}

uint8_t ProcessManager::TakeRecord() {
  return 0;
}

void ProcessManager::UpdateDisplay() {}

void ProcessManager::Shutdown() {
  if (view_ != nullptr) view_->Shutdown();
  shut_down_ = true;
}

int ProcessManager::ReadError() const {
  if (reset_error_ != 0) return reset_error_;
  return view_ != nullptr ? view_->LastError() : 0;
}

}  // namespace platform
