/*
 * Shared helpers over any source's layout and buffer: field access by name or index, where an
 * unknown name or an out-of-range index gives an unbound reference.
 */
#include "platform/files/record_source.h"

namespace platform {

bool RecordSource::SameComponent(int /*key*/, int /*component*/, const VarRef& a,
                                 const VarRef& b) const {
  // Key and component are ignored, so a case-insensitive component needs an override.
  return CompareValues(a, b) == 0;
}

VarRef RecordSource::Field(std::string_view name) {
  const int index = Layout().Find(name);
  return index < 0 ? VarRef{} : Field(index);
}

VarRef RecordSource::Field(int index) {
  if (index < 0 || index >= Layout().FieldCount()) return VarRef{};
  return Layout().RefAt(Buffer(), index);
}

void RecordSource::ClearBuffer() { Layout().ClearRecord(Buffer()); }

}  // namespace platform
