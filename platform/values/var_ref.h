#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/values/value_type.h"

namespace platform {

// A typed reference to a variable: a field of a record buffer, a cell of a
// queue's row buffer, or a plain program variable. It does not own the bytes.
// Totals, sorted sets, pairs, views and the file layer all move values
// through it, so every conversion rule of the system lives here.
//
// Invariants: `address` points to `size` bytes that outlive the reference;
// numbers are stored in host byte order (the bytes are accessed with memcpy,
// so any alignment is fine); for kDecimal, size == DecimalSize(digits).
struct VarRef {
  ValueType type = ValueType::kNone;
  uint8_t* address = nullptr;
  uint32_t size = 0;    // bytes
  uint8_t digits = 0;   // DECIMAL only: total digits d
  uint8_t places = 0;   // DECIMAL only: digits after the point p

  // Factories for program variables.
  static VarRef Byte(uint8_t* v);
  static VarRef Short(int16_t* v);
  static VarRef Ushort(uint16_t* v);
  static VarRef Long(int32_t* v);
  static VarRef Ulong(uint32_t* v);
  static VarRef Real(double* v);
  static VarRef String(char* v, uint32_t size);
  static VarRef Decimal(uint8_t* v, int digits, int places);
  // A field of `type` at `address` (as laid out in a record); `size` is used
  // by strings, `digits`/`places` by decimals, the others have fixed sizes.
  static VarRef At(ValueType type, uint8_t* address, uint32_t size, int digits = 0, int places = 0);

  bool IsBound() const { return type != ValueType::kNone && address != nullptr; }
  bool IsNumeric() const { return IsNumericType(type); }

  // Value as a double. Strings are parsed as numbers (0 when they are not);
  // an invalid packed decimal reads 0.
  double GetReal() const;

  // Stores a double in the variable's own type. Integers round half away
  // from zero and clamp to their range; decimals: see DecimalFromDouble;
  // strings receive the number's text (15 significant digits), left aligned.
  StoreResult SetReal(double value) const;

  // Value as text: strings in full (padded, as stored); integers in decimal;
  // decimals exactly with their places ("12.50"); reals with up to 15
  // significant digits.
  std::string GetText() const;

  // Stores a text: strings are cut or blank padded; numbers parse the text
  // (blanks around it allowed) and store it as SetReal would, decimals
  // exactly from the digits. Text that is not a number stores 0 and returns
  // kStoreInvalid.
  StoreResult SetText(std::string_view text) const;

  // Zero for numbers, all blanks for strings.
  void Clear() const;

  // Upper-cases a string variable (ASCII letters); numbers are unchanged.
  void UpperCase() const;
};

// The value as a whole number of units of its last place: integers with 0
// places, valid packed decimals with their own places. False for reals and
// strings, invalid decimals, and decimals beyond 64 bits.
bool ExactUnits(const VarRef& v, long long* units, int* places);

// Ordinary comparison of two variables: numeric when both are numbers,
// otherwise the clipped texts byte by byte. Returns <0, 0 or >0.
int CompareValues(const VarRef& a, const VarRef& b);

// dst = src, converted to dst's type. Decimal to or from decimal or integer
// goes through exact text, so no digit is lost to binary rounding.
StoreResult CopyValueConverted(const VarRef& dst, const VarRef& src);

// CopyValueConverted, with the commonest case in line: a value of the same
// type and size, not a packed decimal, in a separate place, whose bytes are
// what storing it writes. Record fields and queue cells move this way.
inline StoreResult CopyValue(const VarRef& dst, const VarRef& src) {
  if (dst.type == src.type && dst.size == src.size && dst.type != ValueType::kDecimal &&
      dst.type != ValueType::kNone && dst.address != nullptr && src.address != nullptr &&
      (src.address + src.size <= dst.address || dst.address + dst.size <= src.address)) {
    // Numbers have fixed sizes, copied without a library call.
    switch (src.size) {
      case 1: *dst.address = *src.address; break;
      case 2: std::memcpy(dst.address, src.address, 2); break;
      case 4: std::memcpy(dst.address, src.address, 4); break;
      case 8: std::memcpy(dst.address, src.address, 8); break;
      default: std::memcpy(dst.address, src.address, src.size); break;
    }
    return kStoreOk;
  }
  return CopyValueConverted(dst, src);
}

}  // namespace platform
