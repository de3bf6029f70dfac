/*
 * Reports whether a value type holds a number: the five integer types, reals and packed decimals;
 * kNone and strings do not.
 */
#include "platform/values/value_type.h"

namespace platform {

bool IsNumericType(ValueType type) {
  switch (type) {
    case ValueType::kByte:
    case ValueType::kShort:
    case ValueType::kUshort:
    case ValueType::kLong:
    case ValueType::kUlong:
    case ValueType::kReal:
    case ValueType::kDecimal:
      return true;
    case ValueType::kNone:
    case ValueType::kString:
      return false;
  }
  return false;
}

}  // namespace platform
