#pragma once

#include <string>
#include <string_view>

#include "platform/files/step_estimator.h"

namespace platform {

// Percentage of a text value between the range's first and last texts. The
// texts are compared as blank-padded strings: the characters the two limits
// share at the start are skipped, and the next few characters of each text
// are read as a number in base 256, so "M" lies about half way between "A"
// and "Z". A value outside the limits' shared start lies before or after the
// whole range. Case is as given (the process upper-cases values and limits
// when its value is not case sensitive).
class StringStepEstimator : public StepEstimator {
 public:
  void SetLimit(const VarRef& low, const VarRef& high) override;
  uint8_t GetPercentile(const VarRef& value) override;

 private:
  double Position(std::string_view text) const;

  std::string low_;
  std::string high_;
  size_t shared_ = 0;  // length of the limits' common start
  // Positions of the limits; before SetLimit, of empty limits (six blanks).
  double low_position_ = 35322350018592.0, high_position_ = 35322350018592.0;
};

}  // namespace platform
