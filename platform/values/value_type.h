#pragma once

#include <cstdint>

namespace platform {

// The value types of fields and variables. Dates are LONG day numbers (see
// date.h); they have no type of their own.
enum class ValueType : uint8_t {
  kNone = 0,   // unbound reference
  kByte,       // unsigned 8-bit
  kShort,      // signed 16-bit
  kUshort,     // unsigned 16-bit
  kLong,       // signed 32-bit
  kUlong,      // unsigned 32-bit
  kReal,       // 64-bit IEEE floating point
  kString,     // fixed length, space padded, no terminator
  kDecimal,    // packed decimal DECIMAL(d,p), see decimal.h
};

bool IsNumericType(ValueType type);

// Result of storing a value into a variable. A store never writes wrong
// digits: a value outside the variable's range is clamped to the nearest
// value the variable can hold and the store reports kStoreClamped; a value
// that is not a number (NaN, unparsable text) stores 0 and reports
// kStoreInvalid.
enum StoreResult : int {
  kStoreOk = 0,
  kStoreClamped = 1,
  kStoreInvalid = 2,
};

}  // namespace platform
