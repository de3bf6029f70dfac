#pragma once

#include <cstdint>
#include <vector>

#include "platform/values/var_ref.h"

namespace platform {

// A copy of a variable's value in storage of its own, of the same type and
// size: the limits a step estimator is given and the upper-cased copy of a
// process's value field live in these.
class HeldValue {
 public:
  HeldValue() = default;
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;

  // Takes the type and the value of `source`; an unbound source leaves the
  // held value unbound.
  void CopyFrom(const VarRef& source);
  // Zero or blanks, type kept.
  void Clear();
  const VarRef& Ref() const { return ref_; }

 private:
  std::vector<uint8_t> bytes_;
  VarRef ref_;
};

}  // namespace platform
