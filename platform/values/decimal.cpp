#include "platform/values/decimal.h"

#include <cmath>
#include <cstdlib>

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

}  // namespace platform
