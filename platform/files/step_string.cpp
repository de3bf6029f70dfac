#include "platform/files/step_string.h"

#include "platform/files/step_integer.h"
#include "platform/values/text.h"

namespace platform {

namespace {

// Characters read as digits after the shared start; 6 bytes stay exact in a
// double.
constexpr size_t kDigits = 6;

unsigned char CharAt(std::string_view text, size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : static_cast<unsigned char>(' ');
}

std::string ClippedText(const VarRef& ref) {
  if (!ref.IsBound()) return std::string();
  return std::string(Clip(ref.GetText()));
}

}  // namespace

void StringStepEstimator::SetLimit(const VarRef& low, const VarRef& high) {
  low_ = ClippedText(low);
  high_ = ClippedText(high);
  shared_ = 0;
  const size_t n = std::max(low_.size(), high_.size());
  while (shared_ < n && CharAt(low_, shared_) == CharAt(high_, shared_)) ++shared_;
  low_position_ = Position(low_);
  high_position_ = Position(high_);
}

// Position of a text on the scale of the limits: its characters after the
// shared start as a base-256 number; texts that leave the shared start lie
// below or above every position of the range.
double StringStepEstimator::Position(std::string_view text) const {
  for (size_t i = 0; i < shared_; ++i) {
    const unsigned char a = CharAt(text, i);
    const unsigned char b = CharAt(low_, i);
    if (a < b) return -1.0;
    if (a > b) return 281474976710656.0;  // 256^6
  }
  double position = 0;
  for (size_t i = 0; i < kDigits; ++i) position = position * 256.0 + CharAt(text, shared_ + i);
  return position;
}

uint8_t StringStepEstimator::GetPercentile(const VarRef& value) {
  if (!value.IsBound()) return 0;
  // Called for every record read: a string value is read in place.
  if (value.type == ValueType::kString) {
    const std::string_view text(reinterpret_cast<const char*>(value.address), value.size);
    return PercentBetween(low_position_, high_position_, Position(Clip(text)));
  }
  return PercentBetween(low_position_, high_position_, Position(ClippedText(value)));
}

}  // namespace platform
