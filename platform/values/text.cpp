#include "platform/values/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/format/collation.h"

namespace platform {

std::string_view Clip(std::string_view text) {
  // Fixed fields are mostly padding (a total's 255-character name): skip
  // blanks eight at a time from the end.
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  size_t end = text.size();
  while (end >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + end - 8, 8);
    if (word != kBlanks) break;
    end -= 8;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

namespace {

// Blanks to compare padding against.
constexpr size_t kBlankBlock = 64;
constexpr std::array<char, kBlankBlock> kBlankBytes = [] {
  std::array<char, kBlankBlock> a{};
  a.fill(' ');
  return a;
}();

// Index of the first byte where a and b differ, up to their common length.
size_t FirstDifference(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

bool IsBlank(std::string_view text) {
  // Padding is long (a total's name is 255 bytes): compared in blocks.
  while (text.size() >= kBlankBlock) {
    if (std::memcmp(text.data(), kBlankBytes.data(), kBlankBlock) != 0) return false;
    text.remove_prefix(kBlankBlock);
  }
  return text.empty() || std::memcmp(text.data(), kBlankBytes.data(), text.size()) == 0;
}

int CompareClipped(std::string_view a, std::string_view b) {
  // Without clipping either text first: up to the first difference both
  // are the same; from there, a text whose rest is blank ends there.
  const size_t i = FirstDifference(a, b);
  const bool a_ends = IsBlank(a.substr(i));
  const bool b_ends = IsBlank(b.substr(i));
  if (a_ends || b_ends) return a_ends == b_ends ? 0 : (a_ends ? -1 : 1);
  // Both go on past i, so i < both lengths and the bytes differ there.
  const auto x = static_cast<unsigned char>(a[i]);
  const auto y = static_cast<unsigned char>(b[i]);
  return x < y ? -1 : 1;
}

char UpperChar(char c) {
  return static_cast<char>(
      engine::format::PlatformUpper(engine::format::DefaultCollation(), static_cast<std::uint8_t>(c)));
}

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
