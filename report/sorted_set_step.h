#pragma once

#include <cstdint>

#include "platform/files/step_estimator.h"
#include "report/sorted_set.h"

namespace report {

// The step estimator of a level that delivers from a sorted set: the share
// of the cached rows delivered so far. Without an attached set (BS null) it
// answers 50; with an empty cache, 0.
class SortedSetStep : public platform::StepEstimator {
 public:
  uint8_t GetPercentile(const platform::VarRef& value) override;

  uint8_t CONTROLS = 0;
  SortedSet* BS = nullptr;  // not owned
};

}  // namespace report
