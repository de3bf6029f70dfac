// The collation block and the collation transform used for string keys.
//
// Block layout (1152 bytes): 256 ANSI weights | 256 OEM weights |
// 256 upper-case map | 256 character classes | 64 bytes of multi-character
// rules | 64 bytes kept for the platform.
//
// Class bits: bit 0 = a key that ignores case folds this byte through the
// upper-case map; bit 1 = the platform's own upper-casing changes it;
// bit 2 = letter; bit 3 = digit; bit 4 = blank (space, NUL).
//
// Transform (ours; a table's stored block is always used, so its key order
// never changes): every byte b of a component becomes weights[b], where
// weights is the ANSI table, or the OEM table after b was converted ANSI to
// OEM when the table's OEM flag is set. Then the multi-character rules apply
// (see ApplyCollation). The transform keeps the length of the component.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/format/bytes.h"

namespace engine::format {

class CollationBlock {
 public:
  static constexpr std::size_t kSize = 1152;
  static constexpr std::size_t kAnsiWeights = 0;
  static constexpr std::size_t kOemWeights = 256;
  static constexpr std::size_t kUpperMap = 512;
  static constexpr std::size_t kClasses = 768;
  static constexpr std::size_t kRules = 1024;
  static constexpr std::size_t kReserved = 1088;
  static constexpr std::size_t kRuleSize = 4;  // c1 c2 w1 w2
  static constexpr std::uint8_t kFoldForKeys = 0x01;
  static constexpr std::uint8_t kPlatformUpper = 0x02;
  static constexpr std::uint8_t kLetter = 0x04;
  static constexpr std::uint8_t kDigit = 0x08;
  static constexpr std::uint8_t kBlank = 0x10;

  CollationBlock() = default;  // all zero
  // From stored bytes; `bytes` must hold at least 1152 bytes (extra ignored).
  explicit CollationBlock(ByteView bytes);

  std::uint8_t AnsiWeight(std::uint8_t b) const { return bytes_[kAnsiWeights + b]; }
  std::uint8_t OemWeight(std::uint8_t b) const { return bytes_[kOemWeights + b]; }
  std::uint8_t Upper(std::uint8_t b) const { return bytes_[kUpperMap + b]; }
  std::uint8_t Class(std::uint8_t b) const { return bytes_[kClasses + b]; }
  ByteView Rules() const { return ByteView(bytes_.data() + kRules, 64); }

  ByteView bytes() const { return ByteView(bytes_.data(), kSize); }
  std::uint8_t* mutable_bytes() { return bytes_.data(); }
  bool operator==(const CollationBlock&) const = default;

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// The platform's default collation for the ANSI (Windows-1252) character set
// with OEM code page 850: letters grouped alphabetically, each upper-case
// letter just before its lower-case form, accented forms right after the
// plain letter; NUL lowest, then controls, space, punctuation, digits, letters.
const CollationBlock& DefaultCollation();

// Case folding for case-insensitive keys: bytes whose class has bit 0 set
// are replaced by their upper-case mapping.
void FoldCase(const CollationBlock& block, std::uint8_t* bytes, std::size_t n);

// Bytes to sort weights, in place (see file comment). Multi-character rules:
// up to 16 rules of 4 bytes (c1, c2, w1, w2), ended by a rule whose c1 is 0;
// where the (OEM-converted, when oem) pair c1 c2 stands, its two weights are
// w1 w2 instead of the single-byte weights. Rules are tried left to right.
void ApplyCollation(const CollationBlock& block, bool oem, std::uint8_t* bytes, std::size_t n);

// The platform's own upper-casing (class bit 1), for texts outside keys.
std::uint8_t PlatformUpper(const CollationBlock& block, std::uint8_t b);

// Orders two texts as a string key component of this block orders them:
// both blank-padded to one length (comparisons ignore trailing blanks),
// folded when `fold_case`, then weighed (ApplyCollation). <0, 0, >0. The one
// rule by which anything outside a key (a view's range, a name looked up
// ignoring case) must agree with the key's order.
int CompareCollated(const CollationBlock& block, bool oem, bool fold_case, ByteView a, ByteView b);

// Names (of fields, keys) ignoring case by the block: the same length, and
// equal once folded; a trailing blank is part of a name.
bool SameNameNoCase(const CollationBlock& block, std::string_view a, std::string_view b);

}  // namespace engine::format
