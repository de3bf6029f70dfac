/*
 * Formats values by display pictures. Parse turns the picture text into a Picture, and Format
 * dispatches on its kind. For numbers and patterns, a fast route first reduces the value to a
 * count of units of the last shown place (ValueUnits). When that cannot decide, the text route
 * through PlainValue and RoundDecimalText is used instead. Both routes end in LayNumber or
 * LayPattern, so they lay out alike, and any value that does not fit fills the whole width with
 * '#'.
 */
#include "platform/values/picture.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/values/date.h"
#include "platform/values/decimal.h"
#include "platform/values/decimal_text.h"
#include "platform/values/text.h"

namespace platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal number at `i`; false when there is none or it is
// beyond the largest width.
bool ReadNumber(std::string_view text, size_t& i, int& out) {
  // Fails as soon as the running value exceeds kMaxPictureWidth, so the int cannot overflow on
  // long digit runs.
  if (i >= text.size() || !IsDigit(text[i])) return false;
  out = 0;
  while (i < text.size() && IsDigit(text[i])) {
    out = out * 10 + (text[i] - '0');
    if (out > kMaxPictureWidth) return false;
    ++i;
  }
  return true;
}

bool Parse(std::string_view text, Picture& pic) {
  if (text.empty()) return false;
  const char head = text[0];
  size_t i = 1;
  if (head == 'n' || head == 'N') {
    pic.kind = PictureKind::kNumber;
    // The flag is skipped and not recorded.
    if (i < text.size() && text[i] == '-') ++i;  // negatives always show their sign
    // The '0' counts as the zero-fill flag only when a digit follows it. A bare "n0" therefore
    // reads width 0 and is rejected by the width check.
    if (i + 1 < text.size() && text[i] == '0' && IsDigit(text[i + 1])) {
      pic.zero_fill = true;
      ++i;
    }
    if (!ReadNumber(text, i, pic.width)) return false;
    if (i < text.size() && text[i] == '.') {
      ++i;
      if (!ReadNumber(text, i, pic.places)) return false;
    }
    // The decimal places must be fewer than the width. For example, "n5.2" is accepted and "n3.3"
    // is rejected.
    return i == text.size() && pic.width >= 1 && pic.places < pic.width;
  }
  if (head == 's' || head == 'S') {
    pic.kind = PictureKind::kString;
    return ReadNumber(text, i, pic.width) && i == text.size() && pic.width >= 1;
  }
  if (head == 'd' || head == 'D') {
    pic.kind = PictureKind::kDate;
    if (!ReadNumber(text, i, pic.date_format) || i != text.size()) return false;
    // The width is fixed by the format, and date formats other than 1 and 2 are rejected.
    if (pic.date_format == 1) pic.width = 8;
    else if (pic.date_format == 2) pic.width = 10;
    else return false;
    return true;
  }
  if (head == 'p' || head == 'P') {
    // The closing letter must match the opening one, case included, and at least three characters
    // keep the pattern non-empty: "P#P" gives pattern "#", width 1 and 1 slot.
    if (text.size() < 3 || text.back() != head) return false;
    pic.kind = PictureKind::kPattern;
    pic.pattern = std::string(text.substr(1, text.size() - 2));
    pic.width = static_cast<int>(pic.pattern.size());
    pic.slots = 0;
    for (char c : pic.pattern) pic.slots += c == '#' ? 1 : 0;
    return pic.width <= kMaxPictureWidth;
  }
  return false;
}

void Overflow(int width, std::string& out) { out.assign(static_cast<size_t>(width), '#'); }

void RightJustify(std::string_view text, int width, std::string& out) {
  // Text that is too long overflows to '#' rather than being cut.
  if (static_cast<int>(text.size()) > width) return Overflow(width, out);
  out.assign(static_cast<size_t>(width) - text.size(), ' ');
  out.append(text);
}

// The value as plain decimal text, or false when it has none that can be
// shown (an invalid packed decimal, a non-finite real).
bool PlainValue(const VarRef& value, std::string& plain) {
  // A blank string shows as 0, and any other string must parse as a number. For remaining types
  // except reals, an empty text from GetText is taken as having no showable value.
  if (value.type == ValueType::kString) {
    if (Clip(value.GetText()).empty()) {
      plain = "0";
      return true;
    }
    return ParseDecimalText(value.GetText(), plain);
  }
  if (value.type == ValueType::kReal) return DoubleToDecimalText(value.GetReal(), plain);
  plain = value.GetText();
  return !plain.empty();
}

// ---- Numbers from their whole units ----

constexpr long long kPow10[] = {1LL,
                                10LL,
                                100LL,
                                1000LL,
                                10000LL,
                                100000LL,
                                1000000LL,
                                10000000LL,
                                100000000LL,
                                1000000000LL,
                                10000000000LL,
                                100000000000LL,
                                1000000000000LL,
                                10000000000000LL,
                                100000000000000LL,
                                1000000000000000LL,
                                10000000000000000LL,
                                100000000000000000LL,
                                1000000000000000000LL};
// Holds 10^0 to 10^18, the powers that fit a long long.
constexpr int kMaxPow10 = 18;

// units * 10^shift, false when it would not fit.
bool ScaleUp(long long units, int shift, long long* out) {
  // Beyond the table only zero can be scaled.
  if (shift > kMaxPow10) return units == 0 ? (*out = 0, true) : false;
  const long long p = kPow10[shift];
  // Checked by division before multiplying, against both bounds, since units may be negative.
  if (units > std::numeric_limits<long long>::max() / p || units < std::numeric_limits<long long>::min() / p)
    return false;
  *out = units * p;
  return true;
}

// units / 10^shift rounded half away from zero (what RoundDecimalText does
// to the units' exact text); shift is 1 to kMaxPow10.
long long ScaleDown(long long units, int shift) {
  const unsigned long long p = static_cast<unsigned long long>(kPow10[shift]);
  const bool negative = units < 0;
  // The magnitude is taken in unsigned arithmetic so that the most negative long long converts
  // without overflow.
  const unsigned long long m =
      negative ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
  unsigned long long whole = m / p;
  // With shift 2 (p = 100), m = 1250 gives 12 with remainder 50; 50 * 2 >= 100 raises it to 13,
  // and -1250 becomes -13.
  if ((m % p) * 2 >= p) ++whole;  // the first dropped digit is 5 or more
  const long long v = static_cast<long long>(whole);
  return negative ? -v : v;
}

// A stored value, which may lie at any address.
template <typename T>
T Load(const uint8_t* address) {
  // memcpy avoids a misaligned read.
  T x;
  std::memcpy(&x, address, sizeof x);
  return x;
}

// The value in whole units of 10^-places, rounded as the text route rounds;
// false where an integer cannot decide (the text route formats then).
bool ValueUnits(const VarRef& value, int places, long long* units) {
  // Integers are exact and are scaled up by the places shown. A kShort of 42 at 2 places gives
  // 4200. A kByte reads as an unsigned byte.
  long long v = 0;
  switch (value.type) {
    case ValueType::kByte: v = *value.address; break;
    case ValueType::kShort: v = Load<int16_t>(value.address); break;
    case ValueType::kUshort: v = Load<uint16_t>(value.address); break;
    case ValueType::kLong: v = Load<int32_t>(value.address); break;
    case ValueType::kUlong: v = Load<uint32_t>(value.address); break;
    case ValueType::kDecimal: {
      if (!DecimalToUnits(value.address, value.digits, value.places, &v)) return false;
      // A decimal with fewer places is scaled up exactly, and one with more places is rounded by
      // ScaleDown. A shift beyond 18 is left to the text route.
      if (value.places <= places) return ScaleUp(v, places - value.places, units);
      if (value.places - places > kMaxPow10) return false;
      *units = ScaleDown(v, value.places - places);
      return true;
    }
    case ValueType::kReal: return RoundDoubleToUnits(Load<double>(value.address), places, units);
    // Strings and any other types always take the text route.
    default: return false;
  }
  return ScaleUp(v, places, units);
}

// The digits of a magnitude; returns their count (at most 20).
int Digits(unsigned long long m, char* buf) {
  // Twenty characters hold the largest unsigned long long. Zero yields "0" with count 1.
  char rev[20];
  int n = 0;
  do {
    rev[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  for (int k = 0; k < n; ++k) buf[k] = rev[n - 1 - k];
  return n;
}

// ---- Layout of a number, shared by both routes ----

// int_digits: without superfluous leading zeros ("0" for none);
// frac_digits: exactly the picture's places.
void LayNumber(bool negative, std::string_view int_digits, std::string_view frac_digits, const Picture& pic,
               std::string& out) {
  const size_t sign = negative ? 1 : 0;
  // More digits than the width never fit (and a string value may have any
  // number of them).
  if (sign + int_digits.size() > static_cast<size_t>(pic.width)) return Overflow(pic.width, out);
  // sign, integer part, point and fraction: below 1 + 340 + 1 + 254
  char body[600];
  size_t n = 0;
  if (negative) body[n++] = '-';
  const size_t digits = int_digits.size();
  std::memcpy(body + n, int_digits.data(), digits);
  n += digits;
  if (!frac_digits.empty()) {
    body[n++] = '.';
    std::memcpy(body + n, frac_digits.data(), frac_digits.size());
    n += frac_digits.size();
  }
  if (pic.zero_fill) {
    // "n05" with 42 gives body "42" and fill 3, so out is "00042". With -42 the body is "-42", and
    // out becomes "-0042".
    const int fill = pic.width - static_cast<int>(n);
    if (fill < 0) return Overflow(pic.width, out);
    // The sign, the zeros, then the digits: the width in all.
    out.assign(static_cast<size_t>(pic.width), '0');
    if (negative) out[0] = '-';
    std::memcpy(out.data() + pic.width - (n - sign), body + sign, n - sign);
    return;
  }
  RightJustify(std::string_view(body, n), pic.width, out);
}

void LayPattern(std::string_view digits, const Picture& pic, std::string& out) {
  // With fewer digits than slots, the leading slots show 0. "P(###) ###-####P" with digits
  // "5551234" has pad 3 and gives "(000) 555-1234".
  if (digits.size() > static_cast<size_t>(pic.slots)) return Overflow(pic.width, out);
  out = pic.pattern;
  size_t k = 0;
  const size_t pad = static_cast<size_t>(pic.slots) - digits.size();
  for (char& c : out) {
    if (c != '#') continue;
    c = k < pad ? '0' : digits[k - pad];
    ++k;
  }
}

// Fails only when ValueUnits cannot decide, leaving the caller to use the text route.
bool FastNumber(const VarRef& value, const Picture& pic, std::string& out) {
  long long units = 0;
  if (!ValueUnits(value, pic.places, &units)) return false;
  const bool negative = units < 0;
  const unsigned long long m =
      negative ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
  char buf[20];
  const int n = Digits(m, buf);
  const int places = pic.places;
  char frac[kMaxPictureWidth];
  std::string_view int_digits = "0";
  // Units 1250 at 2 places split into "12" and "50". Units 5 at 2 places give "0" and "05". At 0
  // places the fraction is empty and no point is written. frac fits because places is below a
  // width of at most 255.
  if (n > places) {
    int_digits = std::string_view(buf, static_cast<size_t>(n - places));
    std::memcpy(frac, buf + n - places, static_cast<size_t>(places));
  } else {
    std::memset(frac, '0', static_cast<size_t>(places - n));
    std::memcpy(frac + places - n, buf, static_cast<size_t>(n));
  }
  LayNumber(negative, int_digits, std::string_view(frac, static_cast<size_t>(places)), pic, out);
  return true;
}

bool FastPattern(const VarRef& value, const Picture& pic, std::string& out) {
  long long units = 0;
  if (!ValueUnits(value, 0, &units)) return false;
  // Negative values cannot be shown in a pattern.
  if (units < 0) {
    Overflow(pic.width, out);
    return true;
  }
  char buf[20];
  // Zero yields no digits, so every slot shows 0.
  const int n = units == 0 ? 0 : Digits(static_cast<unsigned long long>(units), buf);
  LayPattern(std::string_view(buf, static_cast<size_t>(n)), pic, out);
  return true;
}

// ---- The text route ----

void TextNumber(const VarRef& value, const Picture& pic, std::string& out) {
  std::string plain;
  if (!PlainValue(value, plain)) return Overflow(pic.width, out);
  std::string rounded = RoundDecimalText(plain, pic.places);
  // RoundDecimalText always returns at least "0", so the first character exists.
  const bool negative = rounded[0] == '-';
  std::string_view digits(rounded);
  if (negative) digits.remove_prefix(1);
  const size_t dot = digits.find('.');
  const std::string_view int_part = digits.substr(0, dot);
  const std::string_view frac_part = dot == std::string_view::npos ? std::string_view() : digits.substr(dot + 1);
  LayNumber(negative, int_part, frac_part, pic, out);
}

void TextPattern(const VarRef& value, const Picture& pic, std::string& out) {
  std::string plain;
  if (!PlainValue(value, plain)) return Overflow(pic.width, out);
  std::string rounded = RoundDecimalText(plain, 0);
  // A small negative such as "-0.4" rounds to unsigned "0" and shows zeros rather than '#'.
  // Mapping "0" to no digits matches FastPattern.
  if (rounded[0] == '-') return Overflow(pic.width, out);
  LayPattern(rounded == "0" ? std::string_view() : std::string_view(rounded), pic, out);
}

void FormatDate(const VarRef& value, const Picture& pic, std::string& out) {
  // A day number of 0 shows blanks. A value that is not whole, is below 1, is above kMaxDayNumber,
  // or is refused by DateToYmd overflows.
  double v = value.GetReal();
  if (v == 0) {
    out.assign(static_cast<size_t>(pic.width), ' ');
    return;
  }
  int y = 0, m = 0, d = 0;
  if (v != std::floor(v) || v < 1 || v > kMaxDayNumber || !DateToYmd(static_cast<int32_t>(v), y, m, d)) {
    return Overflow(pic.width, out);
  }
  // mm/dd/yy or mm/dd/yyyy (a valid date has a year of 1801 to 9999).
  char buf[10];
  auto two = [](int v, char* at) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  two(m, buf);
  buf[2] = '/';
  two(d, buf + 3);
  buf[5] = '/';
  size_t n = 8;
  if (pic.date_format == 1) {
    two(y % 100, buf + 6);
  } else {
    two(y / 100, buf + 6);
    two(y % 100, buf + 8);
    n = 10;
  }
  RightJustify(std::string_view(buf, n), pic.width, out);
}

void FormatString(const VarRef& value, const Picture& pic, std::string& out) {
  // A bound string value has its stored bytes copied; any other value uses its GetText. CopyPadded
  // cuts the text or pads it with blanks to the width.
  out.assign(static_cast<size_t>(pic.width), ' ');
  if (value.type == ValueType::kString && value.IsBound()) {
    // The stored bytes as they are, which is what the text of a string is.
    CopyPadded(std::string_view(reinterpret_cast<const char*>(value.address), value.size), out.data(), out.size());
    return;
  }
  CopyPadded(value.GetText(), out.data(), out.size());
}

void Format(const VarRef& value, const Picture& pic, bool by_text, std::string& out) {
  switch (pic.kind) {
    case PictureKind::kNumber:
      // by_text forces the text route; otherwise the text route runs only when the fast one
      // declines.
      if (by_text || !FastNumber(value, pic, out)) TextNumber(value, pic, out);
      break;
    case PictureKind::kPattern:
      if (by_text || !FastPattern(value, pic, out)) TextPattern(value, pic, out);
      break;
    case PictureKind::kString: FormatString(value, pic, out); break;
    case PictureKind::kDate: FormatDate(value, pic, out); break;
  }
}

}  // namespace

int ParsePicture(std::string_view text, Picture* picture) {
  *picture = Picture{};
  return Parse(text, *picture) ? kPictureOk : kPictureInvalid;
}

void FormatPicture(const VarRef& value, const Picture& picture, std::string& out) {
  Format(value, picture, false, out);
}

int FormatPicture(const VarRef& value, std::string_view picture, std::string& out) {
  // Cleared first so that out is empty when the picture is invalid.
  out.clear();
  Picture pic;
  if (!Parse(picture, pic)) return kPictureInvalid;
  Format(value, pic, false, out);
  return kPictureOk;
}

int FormatPictureByText(const VarRef& value, std::string_view picture, std::string& out) {
  out.clear();
  Picture pic;
  if (!Parse(picture, pic)) return kPictureInvalid;
  Format(value, pic, true, out);
  return kPictureOk;
}

int PictureWidth(std::string_view picture) {
  Picture pic;
  return Parse(picture, pic) ? pic.width : -1;
}

}  // namespace platform
