/*
 * Computes progress for numeric keys: SetLimit stores the range's ends as doubles, and
 * GetPercentile places each value between them through PercentBetween.
 */
#include "platform/files/step_integer.h"

#include <cmath>

namespace platform {

uint8_t PercentBetween(double first, double last, double value) {
  if (std::isnan(first) || std::isnan(last) || std::isnan(value)) return 0;
  if (first == last) return value >= last ? 100 : 0;
  // For example, first 10, last 30 and value 25 give floor(1500/20) = 75; a descending range
  // 30..10 with value 25 gives floor(-500/-20) = 25.
  const double pct = std::floor((value - first) * 100.0 / (last - first));
  if (!(pct > 0)) return 0;
  if (pct >= 100) return 100;
  return static_cast<uint8_t>(pct);
}

void IntegerStepEstimator::SetLimit(const VarRef& low, const VarRef& high) {
  low_ = low.IsBound() ? low.GetReal() : 0;
  high_ = high.IsBound() ? high.GetReal() : 0;
}

uint8_t IntegerStepEstimator::GetPercentile(const VarRef& value) {
  if (!value.IsBound()) return 0;
  return PercentBetween(low_, high_, value.GetReal());
}

}  // namespace platform
