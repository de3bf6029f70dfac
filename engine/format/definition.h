// The table definition as stored in a table file: field, memo and key
// descriptors in the shape of the definition stream (see definition_stream.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::format {

inline constexpr std::size_t kMaxKeys = 240;
inline constexpr std::size_t kMaxMemos = 255;
inline constexpr std::uint32_t kMaxKeyValueSize = 7526;
inline constexpr std::uint32_t kMaxRecordLength = 15000;

// Text items of the stream distinguish an empty string from an absent one.
using StreamString = std::optional<std::string>;

struct FieldDef {
  std::uint8_t type = 0;            // field type code; 22 = group (members follow it)
  std::uint16_t offset = 0;         // in the record image
  StreamString name;
  std::uint16_t element_count = 1;  // product of the array dimensions
  std::uint16_t size = 0;           // element size x element count
  std::uint16_t overlay = 0;        // 1 when the field (or its group) overlays earlier storage
  std::uint16_t ordinal = 0;        // 0-based declaration position
  std::uint8_t places = 0;          // packed decimals (10, 11) only
  std::uint8_t decimal_size = 0;    // packed decimals: element size in bytes
  std::uint16_t element_size = 0;   // strings (18-20): declared length
  StreamString picture;             // strings (18-20)
  bool operator==(const FieldDef&) const = default;
};

struct MemoDef {
  static constexpr std::uint16_t kBinary = 0x02;
  static constexpr std::uint16_t kBlob = 0x04;
  StreamString name;    // first declared name (external name)
  StreamString label;   // second declared name
  std::uint16_t max_size = 0;
  std::uint16_t flags = 0;
  bool IsBlob() const { return (flags & kBlob) != 0; }
  bool IsBinary() const { return (flags & kBinary) != 0; }
  bool operator==(const MemoDef&) const = default;
};

struct KeyComponentDef {
  std::uint16_t field = 0;      // 0-based field ordinal
  std::uint16_t direction = 0;  // 0 ascending, 1 descending
  bool operator==(const KeyComponentDef&) const = default;
};

struct KeyDef {
  static constexpr std::uint8_t kDuplicates = 0x01;
  static constexpr std::uint8_t kOptional = 0x02;
  static constexpr std::uint8_t kNoCase = 0x04;
  static constexpr std::uint8_t kCarried = 0x08;
  static constexpr std::uint8_t kPrimary = 0x10;
  static constexpr std::uint8_t kIndex = 0x20;
  static constexpr std::uint8_t kIndexNoComponents = 0x40;
  StreamString name;   // first declared name (external name)
  StreamString label;  // second declared name
  std::uint8_t attributes = 0;
  std::vector<KeyComponentDef> components;
  bool AllowsDuplicates() const { return (attributes & kDuplicates) != 0; }
  bool IgnoresCase() const { return (attributes & kNoCase) != 0; }
  bool operator==(const KeyDef&) const = default;
};

struct TableDefinition {
  std::uint16_t version = 1;  // 1, or 2 when a memo is a blob (set on write)
  std::uint16_t record_length = 0;
  std::vector<FieldDef> fields;
  std::vector<MemoDef> memos;
  std::vector<KeyDef> keys;

  bool HasBlob() const {
    for (const auto& m : memos)
      if (m.IsBlob()) return true;
    return false;
  }
  bool operator==(const TableDefinition&) const = default;
};

}  // namespace engine::format
