// Entry: the unit of storage, a key part followed by a data part. Entries
// order by their key parts as unsigned byte strings (a proper prefix sorts
// first); the data part takes no part in the order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/format/bytes.h"
#include "engine/format/entry_bytes.h"

namespace engine::format {

inline constexpr std::size_t kMaxEntryLength = 15093;
inline constexpr std::size_t kMaxPrefix = 63;

struct Entry {
  EntryBytes bytes;              // key part, then data part
  std::uint16_t key_length = 0;  // invariant: key_length <= bytes.size()
  std::uint32_t child = 0;       // child page number; index pages only

  Entry() = default;
  Entry(EntryBytes b, std::uint16_t key_len, std::uint32_t child_page = 0)
      : bytes(std::move(b)), key_length(key_len), child(child_page) {}
  // An entry made of a key part only (search entries, separators).
  static Entry KeyOnly(ByteView key) { return Entry(EntryBytes(key), static_cast<std::uint16_t>(key.size())); }

  ByteView key() const { return ByteView(bytes.data(), key_length); }
  ByteView data() const { return ByteView(bytes.data() + key_length, bytes.size() - key_length); }
  std::size_t size() const { return bytes.size(); }
  bool IsEmptyEntry() const { return bytes.empty(); }
  bool operator==(const Entry&) const = default;
};

// <0, 0, >0 as key part a orders before, equal to, after key part b.
// Inline: every search step compares keys, mostly short ones (a table
// number, a kind and a few encoded values), where a call to memcmp costs
// more than the comparison; those go eight bytes at a time, big-endian.
inline int CompareKeys(ByteView a, ByteView b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  if (n > 32) {
    if (const int c = std::memcmp(a.data(), b.data(), n); c != 0) return c < 0 ? -1 : 1;
    i = n;
  }
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

inline bool KeyLess(const Entry& a, const Entry& b) { return CompareKeys(a.key(), b.key()) < 0; }

}  // namespace engine::format
