#include "platform/values/decimal.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/values/decimal_text.h"

namespace platform {
namespace {

bool ValidShape(int digits, int places) {
  return digits >= 1 && digits <= kMaxDecimalDigits && places >= 0 && places <= digits;
}

int DigitNibbles(int digits) { return static_cast<int>(DecimalSize(digits)) * 2 - 1; }

uint8_t GetNibble(const uint8_t* bytes, int index) {
  uint8_t b = bytes[index / 2];
  return (index % 2 == 0) ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
}

void SetNibble(uint8_t* bytes, int index, uint8_t value) {
  uint8_t& b = bytes[index / 2];
  if (index % 2 == 0) {
    b = static_cast<uint8_t>((b & 0x0F) | (value << 4));
  } else {
    b = static_cast<uint8_t>((b & 0xF0) | (value & 0x0F));
  }
}

// Writes `digits_text` (only digits, right aligned into the digit nibbles).
void WriteNibbles(uint8_t* bytes, int digits, bool negative, const std::string& digits_text) {
  const int nibbles = DigitNibbles(digits);
  const int size = static_cast<int>(DecimalSize(digits));
  for (int i = 0; i < size; ++i) bytes[i] = 0;
  SetNibble(bytes, 0, negative ? kNegativeSignNibble : 0);
  int pos = nibbles;  // last digit nibble index
  for (size_t k = digits_text.size(); k > 0 && pos >= 1; --k, --pos) {
    SetNibble(bytes, pos, static_cast<uint8_t>(digits_text[k - 1] - '0'));
  }
}

StoreResult StoreClamped(uint8_t* bytes, int digits, bool negative) {
  WriteNibbles(bytes, digits, negative, std::string(static_cast<size_t>(digits), '9'));
  return kStoreClamped;
}

constexpr int kMaxPow10 = 22;  // 10^22 is the largest power of ten a double holds exactly
constexpr long long kMaxExactDouble = 1LL << 53;

double Pow10(int n) {
  static const double table[kMaxPow10 + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return table[n];
}

// 10^n for 0 <= n <= 19.
constexpr std::array<unsigned long long, 20> kIntPow10 = [] {
  std::array<unsigned long long, 20> t{};
  unsigned long long p = 1;
  for (auto& v : t) {
    v = p;
    p *= 10;
  }
  return t;
}();
unsigned long long IntPow10(int n) { return kIntPow10[static_cast<size_t>(n)]; }

// A byte of two digit nibbles read as 0..99, or kNotDigits when either
// nibble is above 9; and the other way round. Money variables are read and
// stored for every total of every record.
constexpr uint8_t kNotDigits = 0xFF;
constexpr std::array<uint8_t, 256> kPairValue = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[static_cast<size_t>(b)] = (b >> 4) > 9 || (b & 0x0F) > 9 ? kNotDigits : static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F));
  return t;
}();
constexpr std::array<uint8_t, 100> kPairByte = [] {
  std::array<uint8_t, 100> t{};
  for (int v = 0; v < 100; ++v) t[static_cast<size_t>(v)] = static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
  return t;
}();

// Writes a magnitude below 10^digits, right aligned: two digits per byte
// from the last, the first digit nibble in byte 0 beside the sign.
void WriteUnits(uint8_t* bytes, int digits, bool negative, unsigned long long magnitude) {
  const int size = static_cast<int>(DecimalSize(digits));
  const uint8_t sign = negative && magnitude != 0 ? kNegativeSignNibble : 0;
  int i = size - 1;
  for (; i >= 1 && magnitude != 0; --i) {
    bytes[i] = kPairByte[static_cast<size_t>(magnitude % 100)];
    magnitude /= 100;
  }
  for (; i >= 1; --i) bytes[i] = 0;
  bytes[0] = static_cast<uint8_t>((sign << 4) | (magnitude % 10));
}

// The compilers we build with have 128-bit integers as an extension.
__extension__ using Wide = unsigned __int128;

// 10^n for 0 <= n <= 22, as 128-bit integers.
Wide Pow10Wide(int n) {
  Wide p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// RoundDoubleToUnits for a value close to a half unit, where only the exact
// digits decide: the double's exact binary value taken to 15 significant
// digits as "%.14e" does (half to even; a carry makes it 10^15 -> 10^14 one
// decade up), then to whole units of 10^-places half away from zero, as
// RoundDecimalText rounds that text. False where 128 bits do not reach (the
// caller then goes by text).
bool RoundNearHalf(double value, int places, long long* units) {
  if (!std::isfinite(value) || value == 0) return false;
  int exp2 = 0;
  const double fraction = std::frexp(std::fabs(value), &exp2);  // |value| = fraction x 2^exp2
  const auto mantissa = static_cast<unsigned long long>(std::ldexp(fraction, 53));  // exact
  const int shift = 53 - exp2;  // |value| = mantissa / 2^shift
  if (shift < 1 || shift > 120) return false;
  constexpr unsigned long long kLow = 100000000000000ULL;  // 10^14
  constexpr unsigned long long kHigh = 10 * kLow;          // 10^15
  int k = static_cast<int>(std::floor(std::log10(std::fabs(value))));  // 10^k <= |value| < 10^(k+1), maybe off by one
  unsigned long long digits = 0;
  for (int attempt = 0;; ++attempt) {
    const int s = 14 - k;  // digits = |value| x 10^s, rounded
    if (attempt == 3 || s < 0 || s > 22) return false;
    const Wide n = static_cast<Wide>(mantissa) * Pow10Wide(s);  // < 2^127
    const Wide whole = n >> shift;
    if (whole < kLow) {  // |value| < 10^k
      --k;
      continue;
    }
    if (whole >= kHigh) {  // |value| >= 10^(k+1)
      ++k;
      continue;
    }
    const Wide rest = n - (whole << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    digits = static_cast<unsigned long long>(whole);
    if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;
    if (digits == kHigh) {
      digits = kLow;
      ++k;
    }
    break;
  }
  // The text is digits x 10^(k-14); in units of 10^-places:
  const int t = k - 14 + places;
  unsigned long long magnitude = 0;
  if (t >= 0) {
    if (t > 3) return false;  // 10^15 units or more: the caller clamps by text
    magnitude = digits * IntPow10(t);
  } else if (-t > 16) {
    magnitude = 0;
  } else {
    const unsigned long long q = IntPow10(-t);
    magnitude = digits / q;
    const unsigned long long r = digits % q;
    if (r >= q - r) ++magnitude;  // half away from zero
  }
  const auto m = static_cast<long long>(magnitude);
  *units = value < 0 ? -m : m;
  return true;
}

}  // namespace

bool DecimalToText(const uint8_t* bytes, int digits, int places, std::string& out) {
  out.clear();
  if (!ValidShape(digits, places)) return false;
  const int nibbles = DigitNibbles(digits);
  std::string all;
  for (int i = 1; i <= nibbles; ++i) {
    uint8_t n = GetNibble(bytes, i);
    if (n > 9) return false;
    all += static_cast<char>('0' + n);
  }
  bool negative = GetNibble(bytes, 0) != 0;
  std::string int_part = all.substr(0, all.size() - static_cast<size_t>(places));
  std::string frac_part = all.substr(all.size() - static_cast<size_t>(places));
  size_t first = int_part.find_first_not_of('0');
  int_part = first == std::string::npos ? "0" : int_part.substr(first);
  bool zero = int_part == "0" && frac_part.find_first_not_of('0') == std::string::npos;
  out = (negative && !zero) ? "-" : "";
  out += int_part;
  if (places > 0) out += "." + frac_part;
  return true;
}

double DecimalToDouble(const uint8_t* bytes, int digits, int places) {
  long long units = 0;
  double value = 0;
  if (ValidShape(digits, places) && DecimalToUnits(bytes, digits, places, &units) &&
      UnitsToDouble(units, places, &value))
    return value;
  return DecimalToDoubleByText(bytes, digits, places);
}

double DecimalToDoubleByText(const uint8_t* bytes, int digits, int places) {
  std::string text;
  if (!DecimalToText(bytes, digits, places, text)) return 0.0;
  return std::strtod(text.c_str(), nullptr);
}

StoreResult DecimalFromText(std::string_view plain, uint8_t* bytes, int digits, int places) {
  if (!ValidShape(digits, places)) return kStoreInvalid;
  std::string rounded = RoundDecimalText(plain, places);
  bool negative = !rounded.empty() && rounded[0] == '-';
  if (IntegerDigits(rounded) > digits - places) return StoreClamped(bytes, digits, negative);
  std::string only_digits;
  for (char c : rounded) {
    if (c >= '0' && c <= '9') only_digits += c;
  }
  WriteNibbles(bytes, digits, negative, only_digits);
  return kStoreOk;
}

StoreResult DecimalFromDouble(double value, uint8_t* bytes, int digits, int places) {
  long long units = 0;
  if (ValidShape(digits, places) && RoundDoubleToUnits(value, places, &units))
    return DecimalFromUnits(units, places, bytes, digits, places);
  return DecimalFromDoubleByText(value, bytes, digits, places);
}

StoreResult DecimalFromDoubleByText(double value, uint8_t* bytes, int digits, int places) {
  if (!ValidShape(digits, places)) return kStoreInvalid;
  if (std::isnan(value)) {
    WriteNibbles(bytes, digits, false, "");
    return kStoreInvalid;
  }
  if (std::isinf(value)) return StoreClamped(bytes, digits, value < 0);
  std::string text;
  DoubleToDecimalText(value, text);
  return DecimalFromText(text, bytes, digits, places);
}

bool DecimalToUnits(const uint8_t* bytes, int digits, int places, long long* units) {
  if (!ValidShape(digits, places)) return false;
  const int size = static_cast<int>(DecimalSize(digits));
  unsigned long long magnitude = bytes[0] & 0x0F;
  if (magnitude > 9) return false;
  if (size <= 9) {
    // At most 17 digit nibbles: no overflow possible. A byte at a time.
    for (int i = 1; i < size; ++i) {
      const uint8_t pair = kPairValue[bytes[i]];
      if (pair == kNotDigits) return false;
      magnitude = magnitude * 100 + pair;
    }
  } else {
    constexpr unsigned long long kLimit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    for (int i = 2; i <= DigitNibbles(digits); ++i) {
      const uint8_t n = GetNibble(bytes, i);
      if (n > 9) return false;
      if (magnitude > (kLimit - n) / 10) return false;
      magnitude = magnitude * 10 + n;
    }
  }
  const long long m = static_cast<long long>(magnitude);
  *units = GetNibble(bytes, 0) != 0 ? -m : m;
  return true;
}

bool DecimalIsCanonical(const uint8_t* bytes, int digits) {
  if (!ValidShape(digits, 0)) return false;
  const int size = static_cast<int>(DecimalSize(digits));
  const uint8_t sign = bytes[0] >> 4, first = bytes[0] & 0x0F;
  if ((sign != 0 && sign != kNegativeSignNibble) || first > (digits % 2 == 0 ? 0 : 9)) return false;
  bool zero = first == 0;
  for (int i = 1; i < size; ++i) {
    if (kPairValue[bytes[i]] == kNotDigits) return false;
    zero = zero && bytes[i] == 0;
  }
  return sign == 0 || !zero;
}

StoreResult DecimalFromUnits(long long units, int from_places, uint8_t* bytes, int digits, int places) {
  if (!ValidShape(digits, places) || from_places < 0) return kStoreInvalid;
  const bool negative = units < 0;
  // |LLONG_MIN| fits the unsigned type.
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(units)
                                          : static_cast<unsigned long long>(units);
  if (from_places > places) {
    const int drop = from_places - places;
    if (drop > 19) {
      magnitude = 0;
    } else {
      const unsigned long long divisor = IntPow10(drop);
      const unsigned long long rest = magnitude % divisor;
      magnitude /= divisor;
      if (rest >= divisor - rest) ++magnitude;  // half away from zero
    }
  } else if (from_places < places) {
    const int add = places - from_places;
    if (magnitude != 0) {
      if (add > 18 || magnitude > std::numeric_limits<unsigned long long>::max() / IntPow10(add))
        return StoreClamped(bytes, digits, negative);
      magnitude *= IntPow10(add);
    }
  }
  // Fits when it has at most `digits` digits (integer digits <= d - p).
  // A 64-bit magnitude has at most 20 digits.
  if (digits < 20 && magnitude >= IntPow10(digits)) return StoreClamped(bytes, digits, negative);
  WriteUnits(bytes, digits, negative, magnitude);
  return kStoreOk;
}

bool UnitsToDouble(long long units, int places, double* out) {
  if (places < 0 || places > kMaxPow10 || units > kMaxExactDouble || units < -kMaxExactDouble) return false;
  // Both operands are exact, and IEEE division rounds correctly: the nearest
  // double to the exact quotient, as strtod gives for the text. Zero of
  // either sign reads +0, as the text "0.00" does.
  *out = units == 0 ? 0.0 : static_cast<double>(units) / Pow10(places);
  return true;
}

bool RoundDoubleToUnits(double value, int places, long long* units) {
  if (!std::isfinite(value) || places < 0 || places > kMaxPow10) return false;
  const double x = value * Pow10(places);  // relative error at most 2^-53
  const double magnitude = std::fabs(x);
  if (!(magnitude < 1e15)) return false;
  // Taking the value to 15 significant digits moves it by at most
  // 5e-15 of its magnitude; with the product's error, x lies within
  // 1e-14 * |x| of the rounded text's value. Away from a half unit by more
  // than that, both round to the same whole unit.
  const double floor_x = std::floor(magnitude);  // exact below 2^52
  const double fraction = magnitude - floor_x;   // exact
  const double margin = 1e-14 * magnitude + 1e-300;
  if (std::fabs(fraction - 0.5) <= margin) return RoundNearHalf(value, places, units);
  const long long whole = static_cast<long long>(floor_x) + (fraction > 0.5 ? 1 : 0);
  *units = x < 0 ? -whole : whole;
  return true;
}

}  // namespace platform
