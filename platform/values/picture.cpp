#include "platform/values/picture.h"

#include <cmath>
#include <cstdio>

#include "platform/values/date.h"
#include "platform/values/decimal_text.h"
#include "platform/values/text.h"

namespace platform {
namespace {

enum class PictureKind { kNumber, kString, kDate, kPattern };

struct Picture {
  PictureKind kind = PictureKind::kNumber;
  int width = 0;
  int places = 0;
  bool grouped = false;    // N: thousands separator
  bool zero_fill = false;  // n0W
  int date_format = 0;     // d1, d2
  std::string pattern;     // text between the P's
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal number at `i`; false when there is none or it is
// beyond the largest width.
bool ReadNumber(std::string_view text, size_t& i, int& out) {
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
    pic.grouped = head == 'N';
    if (i < text.size() && text[i] == '-') ++i;  // negatives always show their sign
    if (i + 1 < text.size() && text[i] == '0' && IsDigit(text[i + 1])) {
      pic.zero_fill = true;
      ++i;
    }
    if (!ReadNumber(text, i, pic.width)) return false;
    if (i < text.size() && text[i] == '.') {
      ++i;
      if (!ReadNumber(text, i, pic.places)) return false;
    }
    return i == text.size() && pic.width >= 1 && pic.places < pic.width;
  }
  if (head == 's' || head == 'S') {
    pic.kind = PictureKind::kString;
    return ReadNumber(text, i, pic.width) && i == text.size() && pic.width >= 1;
  }
  if (head == 'd' || head == 'D') {
    pic.kind = PictureKind::kDate;
    if (!ReadNumber(text, i, pic.date_format) || i != text.size()) return false;
    if (pic.date_format == 1) pic.width = 8;
    else if (pic.date_format == 2) pic.width = 10;
    else return false;
    return true;
  }
  if (head == 'p' || head == 'P') {
    if (text.size() < 3 || text.back() != head) return false;
    pic.kind = PictureKind::kPattern;
    pic.pattern = std::string(text.substr(1, text.size() - 2));
    pic.width = static_cast<int>(pic.pattern.size());
    return pic.width <= kMaxPictureWidth;
  }
  return false;
}

std::string Overflow(int width) { return std::string(static_cast<size_t>(width), '#'); }

std::string RightJustify(const std::string& text, int width) {
  if (static_cast<int>(text.size()) > width) return Overflow(width);
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

// The value as plain decimal text, or false when it has none that can be
// shown (an invalid packed decimal, a non-finite real).
bool PlainValue(const VarRef& value, std::string& plain) {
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

std::string Group(const std::string& digits) {
  std::string out;
  const size_t n = digits.size();
  for (size_t k = 0; k < n; ++k) {
    if (k > 0 && (n - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

std::string FormatNumber(const VarRef& value, const Picture& pic) {
  std::string plain;
  if (!PlainValue(value, plain)) return Overflow(pic.width);
  std::string rounded = RoundDecimalText(plain, pic.places);
  const bool negative = rounded[0] == '-';
  if (negative) rounded.erase(0, 1);
  size_t dot = rounded.find('.');
  std::string int_part = rounded.substr(0, dot);
  std::string frac_part = dot == std::string::npos ? "" : rounded.substr(dot);
  std::string body = (pic.grouped ? Group(int_part) : int_part) + frac_part;
  std::string sign = negative ? "-" : "";
  if (pic.zero_fill) {
    int fill = pic.width - static_cast<int>(sign.size() + body.size());
    if (fill < 0) return Overflow(pic.width);
    return sign + std::string(static_cast<size_t>(fill), '0') + body;
  }
  return RightJustify(sign + body, pic.width);
}

std::string FormatDate(const VarRef& value, const Picture& pic) {
  double v = value.GetReal();
  if (v == 0) return std::string(static_cast<size_t>(pic.width), ' ');
  int y = 0, m = 0, d = 0;
  if (v != std::floor(v) || v < 1 || v > kMaxDayNumber || !DateToYmd(static_cast<int32_t>(v), y, m, d)) {
    return Overflow(pic.width);
  }
  char buf[16];
  if (pic.date_format == 1) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, d, y % 100);
  } else {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y);
  }
  return RightJustify(buf, pic.width);
}

std::string FormatPattern(const VarRef& value, const Picture& pic) {
  std::string plain;
  if (!PlainValue(value, plain)) return Overflow(pic.width);
  std::string rounded = RoundDecimalText(plain, 0);
  if (rounded[0] == '-') return Overflow(pic.width);
  size_t slots = 0;
  for (char c : pic.pattern) slots += c == '#' ? 1 : 0;
  std::string digits = rounded == "0" ? "" : rounded;
  if (digits.size() > slots) return Overflow(pic.width);
  digits.insert(0, slots - digits.size(), '0');
  std::string out = pic.pattern;
  size_t k = 0;
  for (char& c : out) {
    if (c == '#') c = digits[k++];
  }
  return out;
}

std::string FormatString(const VarRef& value, const Picture& pic) {
  std::string text = value.GetText();
  std::string out(static_cast<size_t>(pic.width), ' ');
  CopyPadded(text, out.data(), out.size());
  return out;
}

}  // namespace

int FormatPicture(const VarRef& value, std::string_view picture, std::string& out) {
  out.clear();
  Picture pic;
  if (!Parse(picture, pic)) return kPictureInvalid;
  switch (pic.kind) {
    case PictureKind::kNumber: out = FormatNumber(value, pic); break;
    case PictureKind::kString: out = FormatString(value, pic); break;
    case PictureKind::kDate: out = FormatDate(value, pic); break;
    case PictureKind::kPattern: out = FormatPattern(value, pic); break;
  }
  return kPictureOk;
}

int PictureWidth(std::string_view picture) {
  Picture pic;
  return Parse(picture, pic) ? pic.width : -1;
}

}  // namespace platform
