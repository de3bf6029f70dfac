#include "platform/files/held_value.h"

#include <cstring>

namespace platform {

void HeldValue::CopyFrom(const VarRef& source) {
  if (!source.IsBound()) {
    ref_ = VarRef{};
    bytes_.clear();
    return;
  }
  bytes_.assign(source.address, source.address + source.size);
  ref_ = source;
  ref_.address = bytes_.empty() ? nullptr : bytes_.data();
}

void HeldValue::Clear() {
  if (ref_.IsBound()) ref_.Clear();
}

}  // namespace platform
