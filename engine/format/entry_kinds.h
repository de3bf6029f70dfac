// The entry kinds of a table file and their key layouts.
//
// Every table-owned entry's key part starts with the 4-byte big-endian
// TableNumber and one kind byte. Kind bytes 0x00-0xEF are key entries
// (the kind byte is the key number). Exceptions: TableNameEntry (0xFE + name),
// TransactionEntry (the single byte 0xFF), the EmptyEntry (empty), and the
// in-progress marks of a transaction control file (4-byte little-endian id).
//
//   DataEntry       T 0xF3 RecNo                 | record image
//   CounterEntry    T 0xF6 k (key no. or 0xF3)   | u32 count, u32 lowest unindexed RecNo
//   DefinitionChunk T 0xFA u16le chunk           | up to 512 bytes of the definition
//   LocaleEntry     T 0xFB 0x01                  | OEM flag byte + 1152-byte collation block
//   MemoChunk       T 0xFC RecNo memo u16be seq  | chunk bytes (blob: first chunk u32 length first)
//   KeyEntry        T k value [RecNo if dups]    | RecNo unless in the key part
//   TableNameEntry  0xFE name                    | T
//   TransactionEntry 0xFF                        | u32le id, TCF name, 0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/format/codes.h"
#include "engine/format/entry.h"

namespace engine::format {

inline constexpr std::uint8_t kKindMaxKey = 0xEF;   // key numbers 0..0xEF (240 keys)
inline constexpr std::uint8_t kKindData = 0xF3;
inline constexpr std::uint8_t kKindCounter = 0xF6;
inline constexpr std::uint8_t kKindDefinition = 0xFA;
inline constexpr std::uint8_t kKindLocale = 0xFB;
inline constexpr std::uint8_t kKindMemo = 0xFC;
inline constexpr std::uint8_t kKindTableName = 0xFE;
inline constexpr std::uint8_t kKindTransaction = 0xFF;

inline constexpr std::size_t kTablePrefix = 5;  // TableNumber + kind byte
inline constexpr std::size_t kDefinitionChunkSize = 512;
inline constexpr std::size_t kMemoChunkSize = 256;
inline constexpr std::size_t kBlobChunkSize = 10240;
inline constexpr std::size_t kCollationBlockSize = 1152;
inline constexpr std::size_t kLocaleDataSize = 1 + kCollationBlockSize;

enum class EntryKind {
  kEmpty,
  kKey,
  kData,
  kCounter,
  kDefinition,
  kLocale,
  kMemo,
  kTableName,
  kTransaction,
  kUnknown,  // table-prefixed entry with an unassigned kind byte, or too short
};

// Classifies an entry of a data file by its key part (no checks of the data part).
EntryKind KindOf(ByteView key);

// TableNumber of a table-prefixed key part (caller ensures key.size() >= 4).
inline std::uint32_t TableNumberOf(ByteView key) { return LoadU32Be(key.data()); }

// ---- key parts (search entries) ----
Bytes TablePrefix(std::uint32_t table, std::uint8_t kind);  // T kind (5 bytes)
Bytes DataKey(std::uint32_t table, std::uint32_t record);   // T 0xF3 RecNo
Bytes CounterKey(std::uint32_t table, std::uint8_t which);  // which: key number or kKindData
Bytes DefinitionKey(std::uint32_t table, std::uint16_t chunk);
Bytes LocaleKey(std::uint32_t table);
Bytes MemoKey(std::uint32_t table, std::uint32_t record, std::uint8_t memo, std::uint16_t seq);
Bytes MemoRecordPrefix(std::uint32_t table, std::uint32_t record);  // T 0xFC RecNo (9 bytes)
Bytes TableNameKey(std::string_view name);
// Key-entry key part: T, key number, encoded value, and the RecNo only when
// the key allows duplicates.
Bytes KeyEntryKey(std::uint32_t table, std::uint8_t key_number, ByteView value,
                  bool duplicates, std::uint32_t record);

// ---- whole entries ----
// Each checks the 15093-byte entry limit (kEntryTooLong).
InternalCode MakeDataEntry(std::uint32_t table, std::uint32_t record, ByteView image, Entry* out);
InternalCode MakeKeyEntry(std::uint32_t table, std::uint8_t key_number, ByteView value,
                          bool duplicates, std::uint32_t record, Entry* out);
Entry MakeCounterEntry(std::uint32_t table, std::uint8_t which, std::uint32_t count,
                       std::uint32_t lowest_unindexed);
InternalCode MakeDefinitionChunk(std::uint32_t table, std::uint16_t chunk, ByteView bytes,
                                 Entry* out);
// `collation` must be 1152 bytes.
Entry MakeLocaleEntry(std::uint32_t table, bool oem, ByteView collation);
InternalCode MakeMemoChunk(std::uint32_t table, std::uint32_t record, std::uint8_t memo,
                           std::uint16_t seq, ByteView bytes, Entry* out);
InternalCode MakeTableNameEntry(std::string_view name, std::uint32_t table, Entry* out);
InternalCode MakeTransactionEntry(std::uint32_t transaction_id, std::string_view tcf_name,
                                  Entry* out);
// In-progress mark of a transaction control file: key = u32le id, no data.
Entry MakeTransactionMark(std::uint32_t transaction_id);

// ---- parsing (each checks sizes; kEntryWrongKind / kEntryTooShort / kEntryDataSize) ----
// RecordNumber at the end of a key entry (last 4 bytes of the entry, in key or data part).
InternalCode KeyEntryRecord(const Entry& e, std::uint32_t* record);
// The encoded value of a key entry (between the kind byte and the record number).
InternalCode KeyEntryValue(const Entry& e, bool duplicates, ByteView* value);
InternalCode DataEntryRecord(const Entry& e, std::uint32_t* record);

struct CounterValue {
  std::uint32_t count = 0;
  std::uint32_t lowest_unindexed = 0;  // 0 = the key is complete
};
InternalCode ParseCounter(const Entry& e, std::uint8_t* which, CounterValue* value);

struct MemoChunkKey {
  std::uint32_t table = 0;
  std::uint32_t record = 0;
  std::uint8_t memo = 0;
  std::uint16_t seq = 0;
};
InternalCode ParseMemoChunkKey(const Entry& e, MemoChunkKey* out);
InternalCode ParseDefinitionChunk(const Entry& e, std::uint16_t* chunk);

struct LocaleValue {
  bool oem = false;
  ByteView collation;  // 1152 bytes, viewing the entry
};
InternalCode ParseLocale(const Entry& e, LocaleValue* out);

InternalCode ParseTableName(const Entry& e, std::string* name, std::uint32_t* table);

struct TransactionValue {
  std::uint32_t transaction_id = 0;
  std::string tcf_name;
};
InternalCode ParseTransaction(const Entry& e, TransactionValue* out);

}  // namespace engine::format
