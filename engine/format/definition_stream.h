// The table definition stream (stored as 512-byte DefinitionChunk entries)
// and its walker. One walk over the stream layout serves three modes:
// write (create a table), verify (open with a declaration: the first
// mismatch is reported) and read (open without a declaration).
//
// Stream: u16 version | u16 record length | u16 F, u16 M, u16 K |
//   F x field: u8 type, u16 offset, str name, u16 elements, u16 size,
//              u16 overlay, u16 ordinal, [10,11: u8 places, u8 size]
//              [18-20: u16 element size, str picture]
//   M x memo:  str name, str label, u16 max size, u16 flags
//   K x key:   str name, str label, u8 attributes, u16 C, C x (u16 field, u16 dir)
// u16 little-endian; str = characters + 0; empty = 0 0; absent = 0 1.
// Reading past the end of the stream yields zero bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/format/codes.h"
#include "engine/format/definition.h"

namespace engine::format {

inline constexpr std::uint16_t kMaxDefinitionVersion = 2;
// 31 digits, the most a packed decimal holds.
inline constexpr std::uint8_t kMaxDecimalSize = 16;

// What kind of item a verification failure names.
enum class DefinitionItem { kNone, kFile, kField, kMemo, kKey, kComponent };

// First difference between a stored definition and a declaration.
// Ordinals are 1-based; components are 1000 x key position + component position.
struct DefinitionMismatch {
  DefinitionItem item = DefinitionItem::kNone;  // kNone: everything matched
  int code = 0;         // 0, or 101 for a newer format version
  std::string word;     // "VERSION", "SIZE", "FIELDS", "TYPE", "DIM", ...
  int ordinal = 0;
  std::string message;  // only for "VERSION"
  bool matched() const { return item == DefinitionItem::kNone; }
};

// Write mode: the stream for a definition (version 2 when a memo is a blob, else 1).
Bytes WriteDefinition(const TableDefinition& def);

// Read mode: the definition from a stored stream, then the structural checks
// of CheckDefinition (a stored definition that would make the engine read
// outside a record is damage, not a declaration problem). Counts that the
// stored bytes cannot hold are damage too (kDefinitionCountsPastStream):
// read mode does not make up items from the zeros past the stream's end.
InternalCode ReadDefinition(ByteView stream, TableDefinition* out);

// Verify mode: compares the stored stream item by item with the declared
// definition. `decimal_check` false skips places and sizes of packed
// decimals. *mismatch says whether and where they differ. Returns kOk, or,
// when they match, the code of damage in what is not compared (the stored
// stream must pass ReadDefinition as well).
InternalCode VerifyDefinition(ByteView stream, const TableDefinition& declared, bool decimal_check,
                              DefinitionMismatch* mismatch);

// Limits that keep the engine inside its buffers: counts (keys <= 240,
// memos <= 255), record length <= 15000, every field inside the record, at
// least one element, element size x count = size (the fixed width of
// numbers and dates, the stored element size of decimals and strings),
// decimals of 1 to 16 bytes with places within their digits, key components
// naming existing non-array fields of at least one byte, key values <= 7526
// bytes. Every buffer the engine or a tool sizes from a definition relies on
// these, so a stored definition is checked before it is used.
InternalCode CheckDefinition(const TableDefinition& def);

// Cuts a stream into chunks of 512 bytes (the last may be shorter).
std::vector<Bytes> SplitDefinition(ByteView stream);

// Reassembles chunks in any order; a missing chunk reads as 512 zero bytes.
class DefinitionAssembler {
 public:
  // kDefinitionChunkTooLong for more than 512 bytes.
  InternalCode Add(std::uint16_t chunk, ByteView bytes);
  const Bytes& stream() const { return stream_; }

 private:
  Bytes stream_;
};

}  // namespace engine::format
