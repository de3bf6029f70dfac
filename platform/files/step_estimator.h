#pragma once

#include <cstdint>

#include "platform/values/var_ref.h"

namespace platform {

// A step estimator turns the value of the field a process is reading by
// (its key value) into a percentage of the work done. The process gives it
// the first and last values of its range at reset and asks for a percentage
// after every record. This base knows nothing about any value: it answers 0
// and ignores limits; estimators for strings, integers and in-memory sets
// derive from it.
class StepEstimator {
 public:
  virtual ~StepEstimator() = default;

  // The range's first and last values (of the same field as later values).
  virtual void SetLimit(const VarRef& low, const VarRef& high);
  // Percentage 0..100 for `value`.
  virtual uint8_t GetPercentile(const VarRef& value);
  // Releases what the estimator holds.
  virtual void Kill();
};

}  // namespace platform
