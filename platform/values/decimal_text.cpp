/*
 * Converts numbers between doubles, free-form numeric text and a canonical plain decimal text,
 * then rounds and measures that plain text. DoubleToDecimalText and ParseDecimalText both reduce
 * their input to a sign, a digit string and a point position, and hand these to Compose, which
 * builds the plain form. RoundDecimalText and IntegerDigits expect text already in that plain
 * form. No state is shared between calls.
 */
#include "platform/values/decimal_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// Exponents beyond this are refused when parsing: no variable can hold such
// a value and the expanded text would be needlessly large.
constexpr int kMaxParseExponent = 400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Builds the plain form from sign, digits and the position of the point
// within them (may be <= 0 or beyond the digits).
std::string Compose(bool negative, const std::string& digits, long point) {
  std::string int_part;
  std::string frac_part;
  const long n = static_cast<long>(digits.size());
  if (point <= 0) {
    int_part = "0";
    frac_part = std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (point >= n) {
    int_part = digits + std::string(static_cast<size_t>(point - n), '0');
  } else {
    int_part = digits.substr(0, static_cast<size_t>(point));
    frac_part = digits.substr(static_cast<size_t>(point));
  }
  size_t first = int_part.find_first_not_of('0');
  int_part = first == std::string::npos ? "0" : int_part.substr(first);
  size_t last = frac_part.find_last_not_of('0');
  frac_part = last == std::string::npos ? "" : frac_part.substr(0, last + 1);
  bool zero = int_part == "0" && frac_part.empty();
  std::string out = (negative && !zero) ? "-" : "";
  out += int_part;
  if (!frac_part.empty()) out += "." + frac_part;
  return out;
}

}  // namespace

bool DoubleToDecimalText(double value, std::string& out) {
  if (!std::isfinite(value)) return false;
  char buf[64];
  // "%.14e" writes one digit before its point and 14 after, which is 15 significant digits. For
  // 10.005 it writes "1.00050000000000e+01", giving digits "100050000000000" and exponent 1.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  // buf: [-]d.dddddddddddddde[+-]xx
  const char* p = buf;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  std::string digits;
  while (*p && *p != 'e') {
    if (IsDigit(*p)) digits += *p;
    ++p;
  }
  long exponent = (*p == 'e') ? std::strtol(p + 1, nullptr, 10) : 0;
  // The mantissa has one digit before its point, so the point sits at exponent + 1. With exponent
  // 1 that is 2, and Compose yields "10.005".
  out = Compose(negative, digits, exponent + 1);
  return true;
}

bool ParseDecimalText(std::string_view text, std::string& out) {
  size_t i = 0;
  const size_t n = text.size();
  auto skip_blanks = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skip_blanks();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string digits;
  // -1 means no '.' has been seen yet. A second '.' ends the scan, and the check i != n below then
  // rejects the text.
  long point = -1;
  bool any_digit = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      digits += c;
      any_digit = true;
    } else if (c == '.' && point < 0) {
      point = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  // A lone "." or sign fails here, while ".5" passes with point 0.
  if (!any_digit) return false;
  if (point < 0) point = static_cast<long>(digits.size());
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    long exponent = 0;
    bool any_exp = false;
    for (; i < n && IsDigit(text[i]); ++i) {
      any_exp = true;
      // Digits keep being consumed, but accumulation stops once the value exceeds the limit, so a
      // long exponent cannot overflow the long before it is rejected.
      if (exponent <= kMaxParseExponent) exponent = exponent * 10 + (text[i] - '0');
    }
    if (!any_exp || exponent > kMaxParseExponent) return false;
    // For "1.25e2", digits are "125" and the point moves from 1 to 3, giving "125".
    point += exp_negative ? -exponent : exponent;
  }
  skip_blanks();
  if (i != n) return false;
  out = Compose(negative, digits, point);
  return true;
}

// Only the first dropped digit decides. For "9.995" at 2 places: the fraction is cut to "99" with
// round_up set, digits "999" carry to "1000", and the result is "10.00".
std::string RoundDecimalText(std::string_view plain, int places) {
  if (places < 0) places = 0;
  bool negative = !plain.empty() && plain[0] == '-';
  if (negative) plain.remove_prefix(1);
  size_t dot = plain.find('.');
  std::string int_part(plain.substr(0, dot));
  std::string frac_part = dot == std::string_view::npos ? "" : std::string(plain.substr(dot + 1));
  if (int_part.empty()) int_part = "0";
  bool round_up = false;
  if (frac_part.size() > static_cast<size_t>(places)) {
    round_up = frac_part[static_cast<size_t>(places)] >= '5';
    frac_part.resize(static_cast<size_t>(places));
  }
  frac_part.resize(static_cast<size_t>(places), '0');
  std::string digits = int_part + frac_part;
  if (round_up) {
    size_t k = digits.size();
    while (k > 0) {
      --k;
      if (digits[k] == '9') {
        digits[k] = '0';
      } else {
        ++digits[k];
        break;
      }
      // When the carry passes the first digit, a '1' is prepended and the loop ends because k is
      // 0.
      if (k == 0) digits.insert(digits.begin(), '1');
    }
  }
  std::string out_int = digits.substr(0, digits.size() - static_cast<size_t>(places));
  std::string out_frac = digits.substr(digits.size() - static_cast<size_t>(places));
  size_t first = out_int.find_first_not_of('0');
  out_int = first == std::string::npos ? "0" : out_int.substr(first);
  // "-0.004" at 2 places rounds to "0.00" and is written without a sign.
  bool zero = out_int == "0" && out_frac.find_first_not_of('0') == std::string::npos;
  std::string out = (negative && !zero) ? "-" : "";
  out += out_int;
  if (places > 0) out += "." + out_frac;
  return out;
}

// Leading zeros do not count, so "0" gives 0, "007" gives 1 and "-120.5" gives 3.
int IntegerDigits(std::string_view plain) {
  if (!plain.empty() && plain[0] == '-') plain.remove_prefix(1);
  size_t dot = plain.find('.');
  std::string_view int_part = plain.substr(0, dot);
  size_t first = int_part.find_first_not_of('0');
  return first == std::string_view::npos ? 0 : static_cast<int>(int_part.size() - first);
}

}  // namespace platform
