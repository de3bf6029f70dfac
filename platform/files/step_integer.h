#pragma once

#include "platform/files/step_estimator.h"

namespace platform {

// Percentage of a numeric value between the range's first and last values:
// (value - first) x 100 / (last - first), truncated and kept within 0..100.
// Works for descending ranges (last below first) too. When first and last
// are equal, a value at or past them counts as done.
class IntegerStepEstimator : public StepEstimator {
 public:
  void SetLimit(const VarRef& low, const VarRef& high) override;
  uint8_t GetPercentile(const VarRef& value) override;

 private:
  double low_ = 0;
  double high_ = 0;
};

// Shared by the estimators: the share of the way from `first` to `last`
// that `value` has come, as a percentage 0..100.
uint8_t PercentBetween(double first, double last, double value);

}  // namespace platform
