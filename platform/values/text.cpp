#include "platform/values/text.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::string_view Clip(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

int CompareClipped(std::string_view a, std::string_view b) {
  a = Clip(a);
  b = Clip(b);
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void UpperCaseInPlace(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) text[i] = UpperChar(text[i]);
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  UpperCaseInPlace(out.data(), out.size());
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  a = Clip(a);
  b = Clip(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

void CopyPadded(std::string_view text, char* field, size_t size) {
  size_t n = std::min(text.size(), size);
  if (n > 0) std::memcpy(field, text.data(), n);
  if (size > n) std::memset(field + n, ' ', size - n);
}

}  // namespace platform
