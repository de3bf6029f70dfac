/*
 * Keeps variable pairs in order and copies or compares them as a group. CopyValue takes the
 * destination first, and Equal stops at the first differing pair, so an empty list counts as
 * equal.
 */
#include "platform/queue/field_pairs.h"

namespace platform {

void FieldPairs::Init() { LIST.clear(); }

void FieldPairs::AddPair(const VarRef& left, const VarRef& right) { LIST.push_back(FieldPair{left, right}); }

void FieldPairs::AssignRightToLeft() {
  for (const FieldPair& p : LIST) CopyValue(p.LEFT, p.RIGHT);
}

void FieldPairs::AssignLeftToRight() {
  for (const FieldPair& p : LIST) CopyValue(p.RIGHT, p.LEFT);
}

bool FieldPairs::Equal() const {
  for (const FieldPair& p : LIST) {
    if (CompareValues(p.LEFT, p.RIGHT) != 0) return false;
  }
  return true;
}

void FieldPairs::Kill() {
  LIST.clear();
  LIST.shrink_to_fit();
}

}  // namespace platform
