/*
 * Builds the default collation block and turns text into sort weights for keys. DefaultOrder ranks
 * every byte, and BuildDefault numbers that ranking into the ANSI weight table. It derives the OEM
 * weights through OemToAnsi and fills the upper-case map and the class bits. DefaultCollation
 * builds the block once. Comparisons pad both texts with blanks, optionally fold case, then weigh
 * with ApplyCollation; folding must come first because it looks up raw bytes, not weights.
 */
#include "engine/format/collation.h"

#include <algorithm>
#include <vector>

#include "engine/format/oem.h"

namespace engine::format {

CollationBlock::CollationBlock(ByteView bytes) {
  // At most kSize bytes are copied; a shorter view leaves the rest of bytes_ zero.
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), bytes_.begin());
}

namespace {

// The default sort order of the ANSI character set, lowest first. Every
// byte appears once, so the ANSI weight table is a permutation and no two
// different strings encode alike in a case-sensitive key.
std::vector<std::uint8_t> DefaultOrder() {
  std::vector<std::uint8_t> order;
  // Each value is narrowed to a byte, so the lists below can mix character literals and hex codes.
  auto add = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) order.push_back(static_cast<std::uint8_t>(b));
  };
  order.push_back(0x00);
  // NUL is added alone before this loop so that it takes weight 0, the lowest.
  for (int b = 0x01; b < 0x20; ++b) order.push_back(static_cast<std::uint8_t>(b));
  add({0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D});                      // controls, unassigned
  add({0x20, 0xA0, 0xAD});                                        // blanks
  for (int b = 0x21; b < 0x7F; ++b)                               // ASCII punctuation
    if (!((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')))
      order.push_back(static_cast<std::uint8_t>(b));
  add({0x80, 0x82, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
       0x97, 0x98, 0x99, 0x9B, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAB, 0xAC,
       0xAE, 0xAF, 0xB0, 0xB1, 0xB4, 0xB6, 0xB7, 0xB8, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xD7, 0xF7});
  add({'0', '1', 0xB9, '2', 0xB2, '3', 0xB3, '4', '5', '6', '7', '8', '9'});
  // Letters: upper before lower, accented forms after the plain letter.
  add({'A', 'a', 0xC0, 0xE0, 0xC1, 0xE1, 0xC2, 0xE2, 0xC3, 0xE3, 0xC4, 0xE4, 0xC5, 0xE5, 0xAA,
       0xC6, 0xE6});
  add({'B', 'b', 'C', 'c', 0xC7, 0xE7, 'D', 'd', 0xD0, 0xF0});
  add({'E', 'e', 0xC8, 0xE8, 0xC9, 0xE9, 0xCA, 0xEA, 0xCB, 0xEB, 'F', 'f', 0x83, 'G', 'g', 'H', 'h'});
  add({'I', 'i', 0xCC, 0xEC, 0xCD, 0xED, 0xCE, 0xEE, 0xCF, 0xEF, 'J', 'j', 'K', 'k', 'L', 'l',
       'M', 'm', 'N', 'n', 0xD1, 0xF1});
  add({'O', 'o', 0xD2, 0xF2, 0xD3, 0xF3, 0xD4, 0xF4, 0xD5, 0xF5, 0xD6, 0xF6, 0xD8, 0xF8, 0x8C,
       0x9C, 0xBA, 'P', 'p', 'Q', 'q', 'R', 'r'});
  add({'S', 's', 0x8A, 0x9A, 0xDF, 'T', 't', 0xDE, 0xFE});
  add({'U', 'u', 0xD9, 0xF9, 0xDA, 0xFA, 0xDB, 0xFB, 0xDC, 0xFC, 'V', 'v', 'W', 'w', 'X', 'x'});
  add({'Y', 'y', 0xDD, 0xFD, 0x9F, 0xFF, 'Z', 'z', 0x8E, 0x9E, 0xB5});
  return order;
}

std::uint8_t DefaultUpper(std::uint8_t b) {
  if (b >= 'a' && b <= 'z') return static_cast<std::uint8_t>(b - 0x20);
  // Subtracting 0x20 maps this lower range onto its upper counterpart; 0xF7 is excluded and keeps
  // itself.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<std::uint8_t>(b - 0x20);
  switch (b) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return b;
  }
}

bool DefaultLetter(std::uint8_t b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
  // Every byte from 0xC0 up counts as a letter except the two excluded here.
  if (b >= 0xC0 && b != 0xD7 && b != 0xF7) return true;
  switch (b) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return false;
  }
}

CollationBlock BuildDefault() {
  CollationBlock block;
  std::uint8_t* p = block.mutable_bytes();
  std::vector<std::uint8_t> order = DefaultOrder();
  std::array<bool, 256> placed{};
  int weight = 0;
  for (std::uint8_t b : order) {
    // A byte listed twice keeps its first rank, so every weight stays distinct.
    if (placed[b]) continue;
    placed[b] = true;
    // With at most 256 distinct bytes the last weight is 255, so the cast never wraps.
    p[CollationBlock::kAnsiWeights + b] = static_cast<std::uint8_t>(weight++);
  }
  for (int b = 0; b < 256; ++b)  // anything the list missed sorts last
    if (!placed[b]) p[CollationBlock::kAnsiWeights + b] = static_cast<std::uint8_t>(weight++);
  // An OEM byte weighs what its ANSI character weighs, so an OEM table's
  // keys order like an ANSI table's for every character both sets share.
  for (int o = 0; o < 256; ++o)
    p[CollationBlock::kOemWeights + o] = p[CollationBlock::kAnsiWeights + OemToAnsi(static_cast<std::uint8_t>(o))];
  for (int b = 0; b < 256; ++b) {
    auto c = static_cast<std::uint8_t>(b);
    std::uint8_t upper = DefaultUpper(c);
    std::uint8_t cls = 0;
    // Both fold bits come from the same map; for 'a' the class is 0x01|0x02|0x04 = 0x07 and the
    // upper map gives 'A'.
    if (upper != c) cls |= CollationBlock::kFoldForKeys | CollationBlock::kPlatformUpper;
    if (DefaultLetter(c)) cls |= CollationBlock::kLetter;
    if (b >= '0' && b <= '9') cls |= CollationBlock::kDigit;
    if (b == 0 || b == ' ' || b == 0xA0) cls |= CollationBlock::kBlank;
    p[CollationBlock::kUpperMap + b] = upper;
    p[CollationBlock::kClasses + b] = cls;
  }
  // No multi-character rules (first rule byte 0); the platform's 64 bytes stay 0.
  return block;
}

}  // namespace

const CollationBlock& DefaultCollation() {
  // A function-local static, built on the first call and shared by every later one.
  static const CollationBlock block = BuildDefault();
  return block;
}

void FoldCase(const CollationBlock& block, std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (block.Class(bytes[i]) & CollationBlock::kFoldForKeys) bytes[i] = block.Upper(bytes[i]);
}

void ApplyCollation(const CollationBlock& block, bool oem, std::uint8_t* bytes, std::size_t n) {
  // Rule pairs are matched against the converted bytes, so OEM rules must be written in OEM codes.
  if (oem) AnsiToOem(bytes, n);
  ByteView rules = block.Rules();
  // An empty rule table, such as the default block's, skips the pair scan entirely.
  const bool has_rules = rules[0] != 0;
  std::size_t i = 0;
  while (i < n) {
    // A pair needs a following byte, so the last byte always takes its single weight.
    if (has_rules && i + 1 < n) {
      bool matched = false;
      for (std::size_t r = 0; r + CollationBlock::kRuleSize <= rules.size() && rules[r] != 0;
           r += CollationBlock::kRuleSize) {
        if (rules[r] == bytes[i] && rules[r + 1] == bytes[i + 1]) {
          bytes[i] = rules[r + 2];
          bytes[i + 1] = rules[r + 3];
          matched = true;
          break;
        }
      }
      if (matched) {
        // The pair already holds its rule weights; skipping both bytes keeps them from being
        // weighed again.
        i += 2;
        continue;
      }
    }
    bytes[i] = oem ? block.OemWeight(bytes[i]) : block.AnsiWeight(bytes[i]);
    ++i;
  }
}

std::uint8_t PlatformUpper(const CollationBlock& block, std::uint8_t b) {
  return (block.Class(b) & CollationBlock::kPlatformUpper) ? block.Upper(b) : b;
}

int CompareCollated(const CollationBlock& block, bool oem, bool fold_case, ByteView a, ByteView b) {
  const std::size_t n = std::max(a.size(), b.size());
  // Padding with spaces makes trailing blanks irrelevant: "AB" and "AB " both become "AB " before
  // weighing and compare equal.
  Bytes x(n, ' '), y(n, ' ');
  std::copy(a.begin(), a.end(), x.begin());
  std::copy(b.begin(), b.end(), y.begin());
  for (Bytes* v : {&x, &y}) {
    // Folding runs on raw bytes before ApplyCollation replaces them with weights.
    if (fold_case) FoldCase(block, v->data(), n);
    ApplyCollation(block, oem, v->data(), n);
  }
  // Vector comparison is lexicographic over the weights, so the first differing position decides
  // the order.
  return x < y ? -1 : (y < x ? 1 : 0);
}

bool SameNameNoCase(const CollationBlock& block, std::string_view a, std::string_view b) {
  // The length test comes first because CompareCollated pads, which would otherwise treat "AB" and
  // "AB " as the same name.
  if (a.size() != b.size()) return false;
  auto bytes = [](std::string_view s) { return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
  // ANSI weights are used and case is folded; the OEM flag plays no part in name matching.
  return CompareCollated(block, false, true, bytes(a), bytes(b)) == 0;
}

}  // namespace engine::format
