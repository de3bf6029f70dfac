#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/values/value_type.h"

namespace platform {

// Packed decimal DECIMAL(d,p): d digits, p of them after the point, stored in
// (d div 2)+1 bytes, two digit nibbles per byte, most significant first. The
// high nibble of the first byte is the sign: 0 for positive. Negative values
// are written with sign nibble 0xF; on reading any non-zero sign nibble means
// negative. When d is even the first digit nibble is a spare that is always
// written as 0 (it still counts on reading). A digit nibble above 9 makes the
// value invalid: reads report it and pictures show it as "#".

constexpr int kMaxDecimalDigits = 31;
constexpr uint8_t kNegativeSignNibble = 0xF;

// Bytes of a DECIMAL(digits, ...).
inline uint32_t DecimalSize(int digits) { return static_cast<uint32_t>(digits / 2 + 1); }

// Exact value as plain decimal text with exactly `places` decimals
// ("-123.45"; "0.00" for zero of either sign). False when a digit nibble is
// not 0-9 (out is then empty).
bool DecimalToText(const uint8_t* bytes, int digits, int places, std::string& out);

// Value as a double (0 for an invalid value; use DecimalToText to tell).
double DecimalToDouble(const uint8_t* bytes, int digits, int places);

// Stores a plain decimal text (see decimal_text.h) rounded half away from
// zero to `places`. More integer digits than d-p: the largest magnitude of the
// same sign is stored (99999.99 for DECIMAL(7,2)) and kStoreClamped returned.
StoreResult DecimalFromText(std::string_view plain, uint8_t* bytes, int digits, int places);

// Stores a double: first taken to 15 significant digits, then rounded as
// above, so 10.005 stores as 10.01 and -10.005 as -10.01 in DECIMAL(7,2).
// NaN stores 0 (kStoreInvalid); infinities clamp.
StoreResult DecimalFromDouble(double value, uint8_t* bytes, int digits, int places);

}  // namespace platform
