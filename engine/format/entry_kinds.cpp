/*
 * Builds and parses the key parts and whole entries of a table file. The key builders start from
 * TablePrefix (the four big-endian TableNumber bytes and a kind byte) and append fields to it. The
 * Make functions join a key part and a data part into one Entry, either through Finish or, for
 * data and transaction entries, by writing the bytes in place, and each of them clears child. The
 * Parse functions work the other way: they check the key length and kind byte (mostly through
 * HasPrefix), then the data size, and then load fields at fixed offsets.
 */
#include "engine/format/entry_kinds.h"

#include <algorithm>
#include <cstring>

namespace engine::format {

EntryKind KindOf(ByteView key) {
  if (key.empty()) return EntryKind::kEmpty;
  // Issued TableNumbers never start with 0xFE or 0xFF, so the first byte
  // tells the unprefixed kinds apart.
  if (key[0] == kKindTableName) return EntryKind::kTableName;
  if (key[0] == kKindTransaction) return key.size() == 1 ? EntryKind::kTransaction : EntryKind::kUnknown;
  // A key shorter than the five-byte prefix has no kind byte to read, so it comes out kUnknown.
  if (key.size() < kTablePrefix) return EntryKind::kUnknown;
  std::uint8_t kind = key[4];
  // Kind bytes 0x00 to 0xEF are key numbers, so one comparison covers all 240 key kinds before the
  // switch on the assigned values.
  if (kind <= kKindMaxKey) return EntryKind::kKey;
  switch (kind) {
    case kKindData: return EntryKind::kData;
    case kKindCounter: return EntryKind::kCounter;
    case kKindDefinition: return EntryKind::kDefinition;
    case kKindLocale: return EntryKind::kLocale;
    case kKindMemo: return EntryKind::kMemo;
    default: return EntryKind::kUnknown;
  }
}

Bytes TablePrefix(std::uint32_t table, std::uint8_t kind) {
  Bytes k;
  // Sixteen bytes hold every fixed-layout key built on this prefix without reallocation, the
  // longest being the 12-byte memo chunk key.
  k.reserve(16);
  AppendU32Be(k, table);
  k.push_back(kind);
  return k;
}

Bytes DataKey(std::uint32_t table, std::uint32_t record) {
  Bytes k = TablePrefix(table, kKindData);
  AppendU32Be(k, record);
  return k;
}

Bytes CounterKey(std::uint32_t table, std::uint8_t which) {
  Bytes k = TablePrefix(table, kKindCounter);
  k.push_back(which);
  return k;
}

// For example, chunk 300 (0x012C) is stored as 2C 01 and so sorts before chunk 2 (02 00).
Bytes DefinitionKey(std::uint32_t table, std::uint16_t chunk) {
  Bytes k = TablePrefix(table, kKindDefinition);
  AppendU16Le(k, chunk);  // little-endian: chunk order is not key order past 255 chunks
  return k;
}

Bytes LocaleKey(std::uint32_t table) {
  Bytes k = TablePrefix(table, kKindLocale);
  // The constant 0x01 byte makes the locale key six bytes long, the length ParseLocale requires
  // through HasPrefix.
  k.push_back(0x01);
  return k;
}

Bytes MemoRecordPrefix(std::uint32_t table, std::uint32_t record) {
  Bytes k = TablePrefix(table, kKindMemo);
  AppendU32Be(k, record);
  return k;
}

// Record, memo and seq are big-endian, so the chunks of one memo sort by seq (seq 1 as 00 01
// before seq 256 as 01 00), and every memo of a record shares MemoRecordPrefix.
Bytes MemoKey(std::uint32_t table, std::uint32_t record, std::uint8_t memo, std::uint16_t seq) {
  Bytes k = MemoRecordPrefix(table, record);
  k.push_back(memo);
  AppendU16Be(k, seq);
  return k;
}

// The name carries no terminator or length of its own: it runs to the end of the key part, and
// ParseTableName takes every byte after the 0xFE.
Bytes TableNameKey(std::string_view name) {
  Bytes k;
  k.reserve(1 + name.size());
  k.push_back(kKindTableName);
  k.insert(k.end(), name.begin(), name.end());
  return k;
}

Bytes KeyEntryKey(std::uint32_t table, std::uint8_t key_number, ByteView value, bool duplicates,
                  std::uint32_t record) {
  Bytes k = TablePrefix(table, key_number);
  AppendBytes(k, value);
  // With duplicates, the record number ends the key part, which makes each key unique and orders
  // equal values by record number. Without duplicates, MakeKeyEntry puts the record number in the
  // data part instead.
  if (duplicates) AppendU32Be(k, record);
  return k;
}

namespace {

InternalCode Finish(const Bytes& key, ByteView data, Entry* out) {
  // The length is checked before out is touched, so a refused entry leaves out as it was.
  if (key.size() + data.size() > kMaxEntryLength) return InternalCode::kEntryTooLong;
  // Written straight into the entry's own bytes (inline when short).
  std::uint8_t* p = out->bytes.ResizeForOverwrite(key.size() + data.size());
  // Empty parts are skipped because an empty view may carry a null pointer, which memcpy must not
  // receive.
  if (!key.empty()) std::memcpy(p, key.data(), key.size());
  if (!data.empty()) std::memcpy(p + key.size(), data.data(), data.size());
  out->key_length = static_cast<std::uint16_t>(key.size());
  out->child = 0;
  return InternalCode::kOk;
}

// The key length must be exact for the kind, for example 9 for a DataEntry (the 5-byte prefix plus
// RecNo), and the entry must be at least the prefix long before the kind byte at offset 4 is read.
bool HasPrefix(const Entry& e, std::size_t key_length, std::uint8_t kind) {
  return e.key_length == key_length && e.size() >= kTablePrefix && e.bytes[4] == kind;
}

}  // namespace

InternalCode MakeDataEntry(std::uint32_t table, std::uint32_t record, ByteView image, Entry* out) {
  // Every record write forms one: laid out in place (DataKey's bytes, then the image).
  constexpr std::size_t key_length = kTablePrefix + 4;
  // A 100-byte image makes a 109-byte entry; any image over 15084 bytes is refused.
  if (key_length + image.size() > kMaxEntryLength) return InternalCode::kEntryTooLong;
  std::uint8_t* p = out->bytes.ResizeForOverwrite(key_length + image.size());
  StoreU32Be(p, table);
  p[4] = kKindData;
  StoreU32Be(p + kTablePrefix, record);
  if (!image.empty()) std::memcpy(p + key_length, image.data(), image.size());
  out->key_length = key_length;
  out->child = 0;
  return InternalCode::kOk;
}

InternalCode MakeKeyEntry(std::uint32_t table, std::uint8_t key_number, ByteView value,
                          bool duplicates, std::uint32_t record, Entry* out) {
  Bytes data;
  if (!duplicates) AppendU32Be(data, record);
  return Finish(KeyEntryKey(table, key_number, value, duplicates, record), data, out);
}

Entry MakeCounterEntry(std::uint32_t table, std::uint8_t which, std::uint32_t count,
                       std::uint32_t lowest_unindexed) {
  Bytes data;
  AppendU32Le(data, count);
  AppendU32Le(data, lowest_unindexed);
  Entry e;
  // The code from Finish is ignored because a 6-byte key and 8 data bytes cannot exceed the entry
  // limit.
  Finish(CounterKey(table, which), data, &e);
  return e;
}

InternalCode MakeDefinitionChunk(std::uint32_t table, std::uint16_t chunk, ByteView bytes,
                                 Entry* out) {
  // The 512-byte chunk limit is checked here because it is far tighter than the entry limit that
  // Finish checks.
  if (bytes.size() > kDefinitionChunkSize) return InternalCode::kDefinitionChunkTooLong;
  return Finish(DefinitionKey(table, chunk), bytes, out);
}

Entry MakeLocaleEntry(std::uint32_t table, bool oem, ByteView collation) {
  Bytes data;
  data.reserve(kLocaleDataSize);
  data.push_back(oem ? 1 : 0);
  // A collation shorter than 1152 bytes is copied as far as it goes and zero-padded by the resize
  // below; a longer one is cut to 1152 bytes, so the data is 1153 bytes either way.
  data.insert(data.end(), collation.begin(),
              collation.begin() + std::min(collation.size(), kCollationBlockSize));
  data.resize(kLocaleDataSize, 0);
  Entry e;
  Finish(LocaleKey(table), data, &e);
  return e;
}

InternalCode MakeMemoChunk(std::uint32_t table, std::uint32_t record, std::uint8_t memo,
                           std::uint16_t seq, ByteView bytes, Entry* out) {
  // Only the entry limit applies here: behind the 12-byte key, a chunk may carry up to 15081
  // bytes.
  return Finish(MemoKey(table, record, memo, seq), bytes, out);
}

InternalCode MakeTableNameEntry(std::string_view name, std::uint32_t table, Entry* out) {
  Bytes data;
  AppendU32Be(data, table);
  return Finish(TableNameKey(name), data, out);
}

InternalCode MakeTransactionEntry(std::uint32_t transaction_id, std::string_view tcf_name,
                                  Entry* out) {
  // Key 0xFF; data the id (u32le), the name and its terminating zero.
  const std::size_t length = 1 + 4 + tcf_name.size() + 1;
  // For example, a three-character name makes 1 + 4 + 3 + 1 = 9 bytes, of which only the first
  // byte is the key part.
  if (length > kMaxEntryLength) return InternalCode::kEntryTooLong;
  std::uint8_t* p = out->bytes.ResizeForOverwrite(length);
  p[0] = kKindTransaction;
  StoreU32Le(p + 1, transaction_id);
  if (!tcf_name.empty()) std::memcpy(p + 5, tcf_name.data(), tcf_name.size());
  // This final zero is the trailing byte that ParseTransaction requires.
  p[length - 1] = 0;
  out->key_length = 1;
  out->child = 0;
  return InternalCode::kOk;
}

Entry MakeTransactionMark(std::uint32_t transaction_id) {
  Entry e;
  // The four-byte little-endian id forms the whole key part, with no data.
  StoreU32Le(e.bytes.ResizeForOverwrite(4), transaction_id);
  e.key_length = 4;
  return e;
}

// The last four bytes hold the record number in both layouts (the end of the key part with
// duplicates, the whole data part without), so no duplicates flag is needed.
InternalCode KeyEntryRecord(const Entry& e, std::uint32_t* record) {
  if (e.size() < kTablePrefix + 4) return InternalCode::kEntryTooShort;
  if (e.key_length < kTablePrefix || e.bytes[4] > kKindMaxKey) return InternalCode::kEntryWrongKind;
  *record = LoadU32Be(e.bytes.data() + e.size() - 4);
  return InternalCode::kOk;
}

// With duplicates, the value is the key part less the prefix and the trailing RecNo; for example,
// a 13-byte key part gives a 4-byte value.
InternalCode KeyEntryValue(const Entry& e, bool duplicates, ByteView* value) {
  if (e.key_length < kTablePrefix || e.bytes[4] > kKindMaxKey) return InternalCode::kEntryWrongKind;
  std::size_t tail = duplicates ? 4 : 0;
  if (e.key_length < kTablePrefix + tail) return InternalCode::kEntryTooShort;
  if (!duplicates && e.data().size() != 4) return InternalCode::kEntryDataSize;
  *value = ByteView(e.bytes.data() + kTablePrefix, e.key_length - kTablePrefix - tail);
  return InternalCode::kOk;
}

InternalCode DataEntryRecord(const Entry& e, std::uint32_t* record) {
  if (!HasPrefix(e, 9, kKindData)) return InternalCode::kEntryWrongKind;
  *record = LoadU32Be(e.bytes.data() + 5);
  return InternalCode::kOk;
}

InternalCode ParseCounter(const Entry& e, std::uint8_t* which, CounterValue* value) {
  if (!HasPrefix(e, 6, kKindCounter)) return InternalCode::kEntryWrongKind;
  if (e.data().size() != 8) return InternalCode::kEntryDataSize;
  *which = e.bytes[5];
  value->count = LoadU32Le(e.bytes.data() + 6);
  value->lowest_unindexed = LoadU32Le(e.bytes.data() + 10);
  return InternalCode::kOk;
}

InternalCode ParseMemoChunkKey(const Entry& e, MemoChunkKey* out) {
  if (!HasPrefix(e, 12, kKindMemo)) return InternalCode::kEntryWrongKind;
  const std::uint8_t* p = e.bytes.data();
  // These are the offsets MemoKey writes: table at 0, record at 5, memo at 9 and seq at 10.
  out->table = LoadU32Be(p);
  out->record = LoadU32Be(p + 5);
  out->memo = p[9];
  out->seq = LoadU16Be(p + 10);
  return InternalCode::kOk;
}

InternalCode ParseDefinitionChunk(const Entry& e, std::uint16_t* chunk) {
  if (!HasPrefix(e, 7, kKindDefinition)) return InternalCode::kEntryWrongKind;
  if (e.data().size() > kDefinitionChunkSize) return InternalCode::kDefinitionChunkTooLong;
  *chunk = LoadU16Le(e.bytes.data() + 5);
  return InternalCode::kOk;
}

InternalCode ParseLocale(const Entry& e, LocaleValue* out) {
  if (!HasPrefix(e, 6, kKindLocale)) return InternalCode::kEntryWrongKind;
  // Longer data is tolerated (only the first 1153 bytes have a meaning).
  if (e.data().size() < kLocaleDataSize) return InternalCode::kEntryDataSize;
  out->oem = e.data()[0] == 1;
  // The collation views e's bytes, so it stays valid only while e lives and is unchanged.
  out->collation = e.data().subspan(1, kCollationBlockSize);
  return InternalCode::kOk;
}

InternalCode ParseTableName(const Entry& e, std::string* name, std::uint32_t* table) {
  if (e.key_length < 1 || e.bytes[0] != kKindTableName) return InternalCode::kEntryWrongKind;
  if (e.data().size() != 4) return InternalCode::kEntryDataSize;
  // The name is every key byte after 0xFE, so an empty name gives the one-byte key FE.
  name->assign(e.bytes.begin() + 1, e.bytes.begin() + e.key_length);
  *table = LoadU32Be(e.data().data());
  return InternalCode::kOk;
}

InternalCode ParseTransaction(const Entry& e, TransactionValue* out) {
  if (e.key_length != 1 || e.bytes[0] != kKindTransaction) return InternalCode::kEntryWrongKind;
  ByteView d = e.data();
  // The data needs at least the 4-byte id and a trailing zero. The name is cut at its first zero,
  // and because the last byte is zero, the search always stops inside d.
  if (d.size() < 5 || d.back() != 0) return InternalCode::kEntryDataSize;
  out->transaction_id = LoadU32Le(d.data());
  auto name_end = std::find(d.begin() + 4, d.end(), std::uint8_t{0});
  out->tcf_name.assign(d.begin() + 4, name_end);
  return InternalCode::kOk;
}

}  // namespace engine::format
