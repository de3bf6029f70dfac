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

// The two conversions above by way of exact text, the definition they keep
// to: the fast routes of those go through integers and fall back to these
// where an integer cannot decide (ties within binary rounding, very large
// values).
double DecimalToDoubleByText(const uint8_t* bytes, int digits, int places);
StoreResult DecimalFromDoubleByText(double value, uint8_t* bytes, int digits, int places);

// ---- Scaled integers ----
// A packed decimal as a whole number of units of its last place (12.50 in
// DECIMAL(7,2) is 1250). Exact, no text involved.

// False when a digit nibble is not 0-9, or the value does not fit a 64-bit
// integer (only possible above 18 digits). Negative zero reads 0.
bool DecimalToUnits(const uint8_t* bytes, int digits, int places, long long* units);
// Whether `bytes` are exactly what storing their own value writes into a
// DECIMAL of `digits` digits: digit nibbles 0-9 (the first one 0 when the
// digit count is even), sign nibble 0 or kNegativeSignNibble, no negative
// zero. Copying such bytes is storing their value.
bool DecimalIsCanonical(const uint8_t* bytes, int digits);

// Stores `units` given in `from_places` places: scaled up exactly, or
// rounded half away from zero to `places`; too many integer digits clamp as
// DecimalFromText does. Stores exactly what DecimalFromText would store for
// the value's text.
StoreResult DecimalFromUnits(long long units, int from_places, uint8_t* bytes, int digits, int places);

// The double nearest value / 10^places (what strtod gives for the value's
// text), for |units| up to 2^53 and places up to 22; false otherwise.
bool UnitsToDouble(long long units, int places, double* out);

// Rounds a double to whole units of 10^-places half away from zero, taking it
// to 15 significant digits first (what DoubleToDecimalText and
// RoundDecimalText give together). False when an integer cannot decide:
// a tie within binary rounding, a magnitude of 10^15 units or more, places
// above 22, or a value that is not finite.
bool RoundDoubleToUnits(double value, int places, long long* units);

}  // namespace platform
