#include "platform/files/step_estimator.h"

namespace platform {

void StepEstimator::SetLimit(const VarRef& /*low*/, const VarRef& /*high*/) {}

uint8_t StepEstimator::GetPercentile(const VarRef& /*value*/) { return 0; }

void StepEstimator::Kill() {}

}  // namespace platform
