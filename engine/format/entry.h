// Entry: the unit of storage, a key part followed by a data part. Entries
// order by their key parts as unsigned byte strings (a proper prefix sorts
// first); the data part takes no part in the order.
#pragma once

#include <cstdint>
#include <string>

#include "engine/format/bytes.h"

namespace engine::format {

inline constexpr std::size_t kMaxEntryLength = 15093;
inline constexpr std::size_t kMaxPrefix = 63;

struct Entry {
  Bytes bytes;                   // key part, then data part
  std::uint16_t key_length = 0;  // invariant: key_length <= bytes.size()
  std::uint32_t child = 0;       // child page number; index pages only

  Entry() = default;
  Entry(Bytes b, std::uint16_t key_len, std::uint32_t child_page = 0)
      : bytes(std::move(b)), key_length(key_len), child(child_page) {}
  // An entry made of a key part only (search entries, separators).
  static Entry KeyOnly(ByteView key) {
    return Entry(Bytes(key.begin(), key.end()), static_cast<std::uint16_t>(key.size()));
  }

  ByteView key() const { return ByteView(bytes.data(), key_length); }
  ByteView data() const { return ByteView(bytes.data() + key_length, bytes.size() - key_length); }
  std::size_t size() const { return bytes.size(); }
  bool IsEmptyEntry() const { return bytes.empty(); }
  bool operator==(const Entry&) const = default;
};

// <0, 0, >0 as key part a orders before, equal to, after key part b.
int CompareKeys(ByteView a, ByteView b);

inline bool KeyLess(const Entry& a, const Entry& b) { return CompareKeys(a.key(), b.key()) < 0; }

}  // namespace engine::format
