/*
 * Tests for the entry-kind helpers. They pin every key layout to exact bytes and round-trip each
 * entry kind through its parser. They check the codes returned for a wrong kind or a bad size.
 * They also check that KeyLess groups entries by table and then by kind, with table names last.
 * Finally they check that KindOf classifies short or odd keys and that CompareKeys matches an
 * unsigned byte-string order.
 */
#include "engine/format/entry_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace engine::format {
namespace {

using IC = InternalCode;

TEST(EntryKinds, KeyLayoutsToTheByte) {
  // Data key: table number big-endian, the marker byte 0xF3, then record number big-endian, so
  // 0x01020304 and 0x0A0B0C0D give 01 02 03 04 F3 0A 0B 0C 0D.
  EXPECT_EQ(DataKey(0x01020304, 0x0A0B0C0D), (Bytes{1, 2, 3, 4, 0xF3, 0x0A, 0x0B, 0x0C, 0x0D}));
  EXPECT_EQ(CounterKey(7, 0xF3), (Bytes{0, 0, 0, 7, 0xF6, 0xF3}));
  // The definition chunk number is stored little-endian after the marker: chunk 0x0102 becomes 02
  // 01, unlike the big-endian memo sequence on the next line but one.
  EXPECT_EQ(DefinitionKey(7, 0x0102), (Bytes{0, 0, 0, 7, 0xFA, 0x02, 0x01}));
  EXPECT_EQ(LocaleKey(7), (Bytes{0, 0, 0, 7, 0xFB, 0x01}));
  EXPECT_EQ(MemoKey(7, 9, 2, 0x0103), (Bytes{0, 0, 0, 7, 0xFC, 0, 0, 0, 9, 2, 0x01, 0x03}));
  EXPECT_EQ(TableNameKey("AB"), (Bytes{0xFE, 'A', 'B'}));
  // With duplicates allowed the record number is appended to the key after the table, key number
  // and value; without them the key ends at the value.
  EXPECT_EQ(KeyEntryKey(7, 3, Bytes{0x55}, true, 9), (Bytes{0, 0, 0, 7, 3, 0x55, 0, 0, 0, 9}));
  EXPECT_EQ(KeyEntryKey(7, 3, Bytes{0x55}, false, 9), (Bytes{0, 0, 0, 7, 3, 0x55}));

  Entry e;
  // A transaction entry has the one-byte key 0xFF (key_length 1), then the id little-endian and
  // the file name with a zero terminator.
  ASSERT_EQ(MakeTransactionEntry(0x11223344, "T.TCF", &e), IC::kOk);
  EXPECT_EQ(e.bytes, (Bytes{0xFF, 0x44, 0x33, 0x22, 0x11, 'T', '.', 'T', 'C', 'F', 0}));
  EXPECT_EQ(e.key_length, 1);
  EXPECT_EQ(MakeTransactionMark(0x11223344).bytes, (Bytes{0x44, 0x33, 0x22, 0x11}));

  Entry c = MakeCounterEntry(7, 2, 5, 0x100);
  EXPECT_EQ(c.data().size(), 8u);
  // Counter data is two little-endian 32-bit words: the count 5, then 0x100, which ParseCounter
  // later returns as lowest_unindexed.
  EXPECT_EQ((Bytes(c.data().begin(), c.data().end())), (Bytes{5, 0, 0, 0, 0, 1, 0, 0}));
}

TEST(EntryKinds, EveryKeyEntryEndsWithItsRecordNumber) {
  for (bool dups : {false, true}) {
    Entry e;
    ASSERT_EQ(MakeKeyEntry(7, 1, Bytes{'x', 'y'}, dups, 0x00ABCDEF, &e), IC::kOk);
    // Key length is 4 table bytes + 1 key number + 2 value bytes = 7, plus 4 record bytes = 11
    // when duplicates are allowed; without them the record number lies after the key, so it still
    // ends the entry.
    EXPECT_EQ(e.key_length, dups ? 11 : 7);
    std::uint32_t r = 0;
    ASSERT_EQ(KeyEntryRecord(e, &r), IC::kOk);
    EXPECT_EQ(r, 0x00ABCDEFu);
    ByteView v;
    ASSERT_EQ(KeyEntryValue(e, dups, &v), IC::kOk);
    EXPECT_EQ((Bytes(v.begin(), v.end())), (Bytes{'x', 'y'}));
    EXPECT_EQ(KindOf(e.key()), EntryKind::kKey);
  }
}

TEST(EntryKinds, TableEntriesGroupInKindOrderAndNamesSortLast) {
  std::vector<Entry> entries;
  Entry e;
  // Table 0x00FFFFFF still has 0x00 as its first key byte, so its entries sort before the name
  // entries that start with 0xFE.
  for (std::uint32_t t : {1u, 0x00FFFFFFu}) {
    ASSERT_EQ(MakeTableNameEntry(t == 1 ? "ZETA" : "ALPHA", t, &e), IC::kOk);
    entries.push_back(e);
    // A key value of FF FF still sorts first within its table because key number 0 in the kind
    // position is below every marker byte.
    ASSERT_EQ(MakeKeyEntry(t, 0, Bytes{0xFF, 0xFF}, false, 3, &e), IC::kOk);
    entries.push_back(e);
    ASSERT_EQ(MakeDataEntry(t, 3, Bytes{1, 2}, &e), IC::kOk);
    entries.push_back(e);
    entries.push_back(MakeCounterEntry(t, kKindData, 1, 0));
    ASSERT_EQ(MakeDefinitionChunk(t, 0, Bytes{1}, &e), IC::kOk);
    entries.push_back(e);
    entries.push_back(MakeLocaleEntry(t, false, Bytes(kCollationBlockSize, 0)));
    ASSERT_EQ(MakeMemoChunk(t, 3, 0, 0, Bytes{'m'}, &e), IC::kOk);
    entries.push_back(e);
  }
  // A default Entry has an empty key, which sorts before every other key as a proper prefix.
  entries.push_back(Entry());
  // Reversing first makes the stable sort move entries, so the check proves KeyLess orders them
  // rather than the insertion order.
  std::reverse(entries.begin(), entries.end());
  std::stable_sort(entries.begin(), entries.end(), KeyLess);
  std::vector<EntryKind> kinds;
  for (const auto& x : entries) kinds.push_back(KindOf(x.key()));
  using K = EntryKind;
  std::vector<EntryKind> per_table = {K::kKey, K::kData, K::kCounter, K::kDefinition, K::kLocale, K::kMemo};
  std::vector<EntryKind> expected = {K::kEmpty};
  expected.insert(expected.end(), per_table.begin(), per_table.end());
  expected.insert(expected.end(), per_table.begin(), per_table.end());
  expected.push_back(K::kTableName);
  expected.push_back(K::kTableName);
  EXPECT_EQ(kinds, expected);
  // Tables do not interleave: the first table's entries all come first.
  for (std::size_t i = 1; i <= 6; ++i) EXPECT_EQ(TableNumberOf(entries[i].key()), 1u);
}

TEST(EntryKinds, ParsersCheckTheirKindAndSizes) {
  Entry c = MakeCounterEntry(7, 2, 5, 6);
  std::uint8_t which = 0;
  CounterValue cv;
  ASSERT_EQ(ParseCounter(c, &which, &cv), IC::kOk);
  EXPECT_EQ(which, 2);
  EXPECT_EQ(cv.count, 5u);
  EXPECT_EQ(cv.lowest_unindexed, 6u);
  c.bytes.pop_back();
  // Dropping one byte leaves 7 bytes of counter data, which is refused by size, not parsed short.
  EXPECT_EQ(ParseCounter(c, &which, &cv), IC::kEntryDataSize);

  Entry m;
  ASSERT_EQ(MakeMemoChunk(7, 9, 2, 300, Bytes{'z'}, &m), IC::kOk);
  MemoChunkKey mk;
  ASSERT_EQ(ParseMemoChunkKey(m, &mk), IC::kOk);
  EXPECT_EQ(mk.table, 7u);
  EXPECT_EQ(mk.record, 9u);
  EXPECT_EQ(mk.memo, 2);
  EXPECT_EQ(mk.seq, 300);
  // The counter entry is a different kind, so the memo parser refuses it before looking at sizes.
  EXPECT_EQ(ParseMemoChunkKey(c, &mk), IC::kEntryWrongKind);

  Entry l = MakeLocaleEntry(7, true, Bytes(kCollationBlockSize, 0x42));
  LocaleValue lv;
  ASSERT_EQ(ParseLocale(l, &lv), IC::kOk);
  EXPECT_TRUE(lv.oem);
  EXPECT_EQ(lv.collation.size(), kCollationBlockSize);
  EXPECT_EQ(lv.collation[1151], 0x42);
  // A locale entry one byte short of a full collation block is refused.
  l.bytes.resize(l.bytes.size() - 1);
  EXPECT_EQ(ParseLocale(l, &lv), IC::kEntryDataSize);

  Entry n;
  ASSERT_EQ(MakeTableNameEntry("ORDERS", 0x99, &n), IC::kOk);
  std::string name;
  std::uint32_t t = 0;
  ASSERT_EQ(ParseTableName(n, &name, &t), IC::kOk);
  EXPECT_EQ(name, "ORDERS");
  EXPECT_EQ(t, 0x99u);

  Entry x;
  ASSERT_EQ(MakeTransactionEntry(5, "ravelock.tcf", &x), IC::kOk);
  TransactionValue tv;
  ASSERT_EQ(ParseTransaction(x, &tv), IC::kOk);
  EXPECT_EQ(tv.transaction_id, 5u);
  EXPECT_EQ(tv.tcf_name, "ravelock.tcf");
  // Without the zero terminator the file name has no end, so the parser reports a data-size error.
  x.bytes.pop_back();  // no terminator
  EXPECT_EQ(ParseTransaction(x, &tv), IC::kEntryDataSize);

  Entry d;
  ASSERT_EQ(MakeDefinitionChunk(7, 3, Bytes(512, 1), &d), IC::kOk);
  std::uint16_t chunk = 0;
  ASSERT_EQ(ParseDefinitionChunk(d, &chunk), IC::kOk);
  EXPECT_EQ(chunk, 3);
  // 512 bytes is the largest chunk accepted; one more is refused at build time.
  EXPECT_EQ(MakeDefinitionChunk(7, 3, Bytes(513, 1), &d), IC::kDefinitionChunkTooLong);

  std::uint32_t r = 0;
  // A table-name entry is not a data entry, so no record number is read from it.
  EXPECT_EQ(DataEntryRecord(n, &r), IC::kEntryWrongKind);
  // Entry(bytes, key_length): the key holds only the table number and key number, with no value or
  // record bytes after them.
  EXPECT_EQ(KeyEntryRecord(Entry(Bytes{0, 0, 0, 7, 1}, 5), &r), IC::kEntryTooShort);
}

TEST(EntryKinds, EntryLimit) {
  Entry e;
  // 9-byte key part + record image: 15084 bytes of data is the most that fits.
  EXPECT_EQ(MakeDataEntry(1, 1, Bytes(15084, 0), &e), IC::kOk);
  // 9 key bytes + 15084 data bytes = 15093, exactly the limit.
  EXPECT_EQ(e.size(), kMaxEntryLength);
  EXPECT_EQ(MakeDataEntry(1, 1, Bytes(15085, 0), &e), IC::kEntryTooLong);
}

TEST(EntryKinds, KindOfUnprefixedAndDamagedKeys) {
  EXPECT_EQ(KindOf(Bytes{}), EntryKind::kEmpty);
  EXPECT_EQ(KindOf(Bytes{0xFF}), EntryKind::kTransaction);
  // 0xFF is a transaction key only when it stands alone; any further byte makes the key unknown.
  EXPECT_EQ(KindOf(Bytes{0xFF, 1}), EntryKind::kUnknown);
  // Fewer than the four table-number bytes and a kind byte cannot be classified.
  EXPECT_EQ(KindOf(Bytes{0, 0, 1}), EntryKind::kUnknown);
  // 0xF4 lies among the marker bytes but names no kind.
  EXPECT_EQ(KindOf(Bytes{0, 0, 0, 1, 0xF4}), EntryKind::kUnknown);
  // A kind byte below the markers is read as a key number, so 0xEF gives a key entry.
  EXPECT_EQ(KindOf(Bytes{0, 0, 0, 1, 0xEF, 9}), EntryKind::kKey);
}

TEST(EntryKinds, CompareKeys) {
  EXPECT_LT(CompareKeys(Bytes{}, Bytes{0}), 0);
  EXPECT_LT(CompareKeys(Bytes{1, 2}, Bytes{1, 2, 0}), 0);
  // The first differing byte decides regardless of length, and 0x80 > 0x7F only under an unsigned
  // comparison.
  EXPECT_GT(CompareKeys(Bytes{0x80}, Bytes{0x7F, 0xFF}), 0);  // unsigned bytes
  EXPECT_EQ(CompareKeys(Bytes{1, 2}, Bytes{1, 2}), 0);
  // The data part takes no part in the order.
  Entry a(Bytes{1, 2, 9}, 2), b(Bytes{1, 2, 0}, 2);
  EXPECT_FALSE(KeyLess(a, b));
  EXPECT_FALSE(KeyLess(b, a));
}

// Keys are compared eight bytes at a time when short and by memcmp when
// long: every length around those steps, a difference at every place and
// of either sign, and proper prefixes agree with an unsigned byte-string order.
TEST(EntryKinds, CompareKeysMatchesByteStringOrder) {
  auto reference = [](const Bytes& a, const Bytes& b) {
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())) return -1;
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()) ? 1 : 0;
  };
  // Lengths sit on both sides of 8, 16 and 32 so each comparison step and each boundary between
  // steps is exercised.
  for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 40u, 70u}) {
    Bytes base(length);
    // Adding 37 each step spreads the base bytes so neighbouring positions differ.
    for (std::size_t i = 0; i < length; ++i) base[i] = static_cast<std::uint8_t>(0x41 + i * 37);
    for (std::size_t at = 0; at < length; ++at) {
      // 0x00 and 0xFF are the extremes, and 0x7F/0x80 straddle the sign bit that a signed
      // comparison would get wrong; a value equal to the base byte checks the zero result.
      for (std::uint8_t to : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
        Bytes other = base;
        other[at] = to;
        SCOPED_TRACE(::testing::Message() << "length " << length << " at " << at << " to " << int(to));
        EXPECT_EQ(CompareKeys(base, other), reference(base, other));
        EXPECT_EQ(CompareKeys(other, base), reference(other, base));
      }
      // Prefixes run from empty (at 0) up to one byte short of the whole key.
      const Bytes prefix(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(at));
      EXPECT_EQ(CompareKeys(prefix, base), -1);
      EXPECT_EQ(CompareKeys(base, prefix), 1);
    }
    EXPECT_EQ(CompareKeys(base, base), 0);
  }
}

}  // namespace
}  // namespace engine::format
