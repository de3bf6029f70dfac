#pragma once

#include <vector>

#include "platform/values/var_ref.h"

namespace platform {

// A pair of variable references; copies convert between their types.
struct FieldPair {
  VarRef LEFT;
  VarRef RIGHT;
};

// The field-pair list: pairs of variables copied as a group, every right
// value to its left variable or every left value to its right variable.
// Neither side's variables are owned.
class FieldPairs {
 public:
  virtual ~FieldPairs() = default;

  // Empties the list.
  void Init();
  // Appends a pair.
  virtual void AddPair(const VarRef& left, const VarRef& right);
  // LEFT = RIGHT for every pair, in the order added.
  void AssignRightToLeft();
  // RIGHT = LEFT for every pair, in the order added.
  void AssignLeftToRight();
  // True when every pair's two values compare equal.
  bool Equal() const;
  // Releases the pairs (the variables are untouched).
  void Kill();

  std::vector<FieldPair> LIST;
};

}  // namespace platform
