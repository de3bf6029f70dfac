/*
 * Tests BulkBuilder, which collects tables, records, memos and raw entries and produces a whole
 * file image in one Finish call. Each image is checked by walking it with WalkFile, filtering the
 * entries by kind with OfKind and parsing the name, definition chunk, locale, data, key, counter
 * and memo entries against what was added. The People definition and Person records feed most
 * cases. Other cases cover dense multi-level trees at two fill targets, a password-enciphered
 * image, the ordering of two tables, OEM conversion of strings, refused input and the uncompressed
 * option.
 */
#include "engine/format/bulk_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/format/block_map.h"
#include "engine/format/definition_stream.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/page.h"
#include "file_walk.h"

namespace engine::format {
namespace {

using IC = InternalCode;
using testing::WalkFile;
using testing::WalkResult;

// ID (LONG), NAME (STRING 20); key 0 unique on ID, key 1 duplicates on
// NAME ignoring case, key 2 optional on NAME descending (duplicates
// allowed); a text memo and a blob.
TableDefinition People() {
  TableDefinition d;
  // 24 bytes: the 4-byte ID at offset 0 and the 20-byte NAME at offset 4.
  d.record_length = 24;
  d.fields = {{.type = kTypeLong, .offset = 0, .name = "ID", .size = 4},
              {.type = kTypeString, .offset = 4, .name = "NAME", .size = 20, .ordinal = 1,
               .element_size = 20, .picture = "@s20"}};
  // The second memo is flagged blob and binary, which is why OEM conversion leaves its bytes alone
  // in the OEM test below.
  d.memos = {{.name = "NOTES", .max_size = 1000}, {.name = "PHOTO", .flags = MemoDef::kBlob | MemoDef::kBinary}};
  d.keys = {{.name = "ID_KEY", .attributes = KeyDef::kPrimary, .components = {{0, 0}}},
            {.name = "NAME_KEY", .attributes = KeyDef::kDuplicates | KeyDef::kNoCase, .components = {{1, 0}}},
            {.name = "OPT_KEY", .attributes = KeyDef::kOptional | KeyDef::kDuplicates, .components = {{1, 1}}}};
  return d;
}

Bytes Person(std::int32_t id, const std::string& name) {
  // Blank fill pads NAME with spaces past the given name; an empty name therefore leaves the field
  // all blanks, which the optional key skips. The ID goes into bytes 0-3 little-endian.
  Bytes r(24, ' ');
  StoreU32Le(r.data(), static_cast<std::uint32_t>(id));
  std::copy(name.begin(), name.end(), r.begin() + 4);
  return r;
}

std::vector<Entry> OfKind(const std::vector<Entry>& entries, EntryKind kind) {
  std::vector<Entry> out;
  for (const auto& e : entries)
    if (KindOf(e.key()) == kind) out.push_back(e);
  return out;
}

TEST(BulkBuilder, EmptyFileHasARootWithTheEmptyEntry) {
  BulkBuilder b;
  Bytes file;
  ASSERT_EQ(b.Finish(&file), IC::kOk);
  // Even an empty build writes a root page holding only the empty entry, so the image is 512 + 256
  // bytes.
  EXPECT_EQ(file.size(), 512u + 256u);
  WalkResult w;
  ASSERT_EQ(WalkFile(file, std::nullopt, &w), IC::kOk);
  EXPECT_EQ(w.problem, "");
  ASSERT_EQ(w.entries.size(), 1u);
  EXPECT_TRUE(w.entries[0].IsEmptyEntry());
  // Bytes 14-17 of a plain image hold these four signature characters; the enciphered test checks
  // that they change.
  EXPECT_EQ(std::string(file.begin() + 14, file.begin() + 18), "rAvL");
  EXPECT_EQ(w.header.change_counter, 1u);
  EXPECT_EQ(w.header.block_end[1], 1u);
}

TEST(BulkBuilder, TableWithRecordsKeysMemosAndCounters) {
  BulkBuilder b;
  std::uint32_t t = 0;
  ASSERT_EQ(b.AddTable("PEOPLE", People(), false, DefaultCollation(), &t), IC::kOk);
  // The first table gets number 1.
  EXPECT_EQ(t, 1u);
  std::uint32_t r1, r2, r3;
  // r1 carries a 600-byte text memo and a 10241-byte blob; r2 passes an empty list, meaning no
  // memo values at all.
  ASSERT_EQ(b.AddRecord(t, Person(7, "smith"), {Bytes(600, 'n'), Bytes(10241, 'p')}, &r1), IC::kOk);
  ASSERT_EQ(b.AddRecord(t, Person(3, "SMITH"), {}, &r2), IC::kOk);
  ASSERT_EQ(b.AddRecord(t, Person(5, ""), {Bytes(50, ' '), Bytes()}, &r3), IC::kOk);
  // Tables and records draw numbers from one counter: the table took 1, so the records get 2, 3
  // and 4, and last_number ends at 4.
  EXPECT_EQ(r1, 2u);
  EXPECT_EQ(r3, 4u);
  Bytes file;
  ASSERT_EQ(b.Finish(&file), IC::kOk);
  WalkResult w;
  ASSERT_EQ(WalkFile(file, std::nullopt, &w), IC::kOk);
  EXPECT_EQ(w.problem, "");
  EXPECT_EQ(w.header.last_number, 4u);

  // Name entry and definition.
  auto names = OfKind(w.entries, EntryKind::kTableName);
  ASSERT_EQ(names.size(), 1u);
  std::string name;
  std::uint32_t number = 0;
  ASSERT_EQ(ParseTableName(names[0], &name, &number), IC::kOk);
  EXPECT_EQ(name, "PEOPLE");
  EXPECT_EQ(number, t);
  DefinitionAssembler assembler;
  for (const auto& e : OfKind(w.entries, EntryKind::kDefinition)) {
    std::uint16_t chunk = 0;
    ASSERT_EQ(ParseDefinitionChunk(e, &chunk), IC::kOk);
    ASSERT_EQ(assembler.Add(chunk, e.data()), IC::kOk);
  }
  TableDefinition stored;
  ASSERT_EQ(ReadDefinition(assembler.stream(), &stored), IC::kOk);
  TableDefinition expected = People();
  // Finish stores version 2 because the table has a blob; every other member comes back exactly as
  // declared.
  expected.version = 2;
  EXPECT_EQ(stored, expected);
  auto locale = OfKind(w.entries, EntryKind::kLocale);
  ASSERT_EQ(locale.size(), 1u);
  LocaleValue lv;
  ASSERT_EQ(ParseLocale(locale[0], &lv), IC::kOk);
  EXPECT_FALSE(lv.oem);
  EXPECT_TRUE(std::equal(lv.collation.begin(), lv.collation.end(), DefaultCollation().bytes().begin()));

  // Data records in record order, stored as given.
  auto data = OfKind(w.entries, EntryKind::kData);
  ASSERT_EQ(data.size(), 3u);
  // The second data entry equals r2's record unchanged, so data entries follow record order and
  // are not converted for a non-OEM table.
  EXPECT_EQ((Bytes(data[1].data().begin(), data[1].data().end())), Person(3, "SMITH"));

  // Keys: ID order 3, 5, 7; NAME ignores case (equal values, record numbers
  // keep them apart); the optional key skips the blank name.
  std::vector<std::vector<std::uint32_t>> by_key(3);
  for (const auto& e : OfKind(w.entries, EntryKind::kKey)) {
    std::uint32_t r = 0;
    ASSERT_EQ(KeyEntryRecord(e, &r), IC::kOk);
    // Byte 4 of a key entry's key is used as the key number, indexing by_key.
    by_key[e.key()[4]].push_back(r);
  }
  // IDs 3, 5, 7 belong to r2, r3, r1.
  EXPECT_EQ(by_key[0], (std::vector<std::uint32_t>{r2, r3, r1}));
  // The blank name of r3 sorts first; "smith" and "SMITH" fold to equal values, and then r1
  // (record 2) precedes r2 (record 3).
  EXPECT_EQ(by_key[1], (std::vector<std::uint32_t>{r3, r1, r2}));
  // OPT_KEY leaves out r3's all-blank name, so only two entries remain.
  EXPECT_EQ(by_key[2].size(), 2u);

  // Counters: records and the entries of each key, all complete.
  std::vector<std::uint32_t> counts(256, 999);
  for (const auto& e : OfKind(w.entries, EntryKind::kCounter)) {
    std::uint8_t which = 0;
    CounterValue v;
    ASSERT_EQ(ParseCounter(e, &which, &v), IC::kOk);
    EXPECT_EQ(v.lowest_unindexed, 0u);
    counts[which] = v.count;
  }
  // The kKindData slot counts records; slots 0-2 count the entries of the three keys.
  EXPECT_EQ(counts[kKindData], 3u);
  EXPECT_EQ(counts[0], 3u);
  EXPECT_EQ(counts[1], 3u);
  EXPECT_EQ(counts[2], 2u);

  // Memos: 600 characters in chunks of 256, 256, 88; a 10241-byte blob as
  // 4 + 10240 and 1; an all-space memo and an empty blob have no chunk.
  std::vector<std::size_t> sizes;
  for (const auto& e : OfKind(w.entries, EntryKind::kMemo)) {
    MemoChunkKey k;
    ASSERT_EQ(ParseMemoChunkKey(e, &k), IC::kOk);
    // Every chunk belongs to r1, because r3's memo is all spaces and its blob is empty.
    EXPECT_EQ(k.record, r1);
    sizes.push_back(e.data().size());
  }
  // The blob's first chunk is 10244 bytes because it starts with a 4-byte length, read below as
  // 10241.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 256, 88, 10244, 1}));
  auto memos = OfKind(w.entries, EntryKind::kMemo);
  EXPECT_EQ(LoadU32Le(memos[3].data().data()), 10241u);
}

TEST(BulkBuilder, ManyRecordsMakeADenseMultiLevelTree) {
  // The lower fill of 600 must need at least three levels for 3000 records; the maximum stored
  // fill at least two.
  for (std::uint32_t fill : {BulkOptions::kMaxStoredFill, 600u}) {
    BulkOptions options;
    options.fill_target = fill;
    BulkBuilder b(options);
    std::uint32_t t = 0;
    ASSERT_EQ(b.AddTable("PEOPLE", People(), false, DefaultCollation(), &t), IC::kOk);
    for (int i = 0; i < 3000; ++i) {
      std::uint32_t r;
      // 3001 is prime and 7919 is not a multiple of it, so i * 7919 % 3001 gives 3000 distinct IDs
      // in scrambled order, keeping the unique key free of duplicates; names cycle through 50
      // values, so NAME keys do repeat.
      ASSERT_EQ(b.AddRecord(t, Person(i * 7919 % 3001, "name" + std::to_string(i % 50)), {}, &r), IC::kOk);
    }
    Bytes file;
    BulkStats stats;
    ASSERT_EQ(b.Finish(&file, &stats), IC::kOk);
    WalkResult w;
    ASSERT_EQ(WalkFile(file, std::nullopt, &w), IC::kOk);
    EXPECT_EQ(w.problem, "") << fill;
    // The statistics Finish reports must agree with what the walk counts.
    EXPECT_EQ(w.entries.size(), stats.entries);
    EXPECT_EQ(w.pages, stats.pages);
    EXPECT_EQ(w.levels, stats.levels);
    EXPECT_GE(w.levels, fill == 600u ? 3 : 2);
    EXPECT_GT(w.compressed_pages, 0u);  // blank-padded names compress
    // Keys rise strictly across the whole file, not just within each page.
    for (std::size_t i = 1; i < w.entries.size(); ++i)
      ASSERT_LT(CompareKeys(w.entries[i - 1].key(), w.entries[i].key()), 0);
    EXPECT_EQ(OfKind(w.entries, EntryKind::kData).size(), 3000u);
  }
}

TEST(BulkBuilder, EncipheredImageReadsWithThePassword) {
  // Builds the same one-record image with or without a password so the two can be compared.
  auto build = [](std::optional<std::string> password) {
    BulkOptions o;
    o.password = std::move(password);
    BulkBuilder b(o);
    std::uint32_t t, r;
    EXPECT_EQ(b.AddTable("T", People(), false, DefaultCollation(), &t), IC::kOk);
    EXPECT_EQ(b.AddRecord(t, Person(1, "x"), {}, &r), IC::kOk);
    Bytes f;
    EXPECT_EQ(b.Finish(&f), IC::kOk);
    return f;
  };
  Bytes plain = build(std::nullopt);
  Bytes secret = build("owner");
  // Enciphering does not change the image size.
  ASSERT_EQ(secret.size(), plain.size());
  EXPECT_NE(std::string(secret.begin() + 14, secret.begin() + 18), "rAvL");
  WalkResult w;
  ASSERT_EQ(WalkFile(secret, "owner", &w), IC::kOk);
  EXPECT_EQ(w.problem, "");
  WalkResult p;
  ASSERT_EQ(WalkFile(plain, std::nullopt, &p), IC::kOk);
  // Walking with the password yields the same entries as the plain image.
  EXPECT_EQ(w.entries, p.entries);
}

TEST(BulkBuilder, TwoTablesNeverInterleave) {
  BulkBuilder b;
  std::uint32_t t1, t2, r;
  ASSERT_EQ(b.AddTable("B", People(), false, DefaultCollation(), &t1), IC::kOk);
  // t1 is named "B" and t2 "A", yet t1's entries come first, so entries follow table number rather
  // than name.
  ASSERT_EQ(b.AddTable("A", People(), false, DefaultCollation(), &t2), IC::kOk);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(b.AddRecord(t2, Person(i, "two"), {}, &r), IC::kOk);
    ASSERT_EQ(b.AddRecord(t1, Person(i, "one"), {}, &r), IC::kOk);
  }
  Bytes file;
  ASSERT_EQ(b.Finish(&file), IC::kOk);
  WalkResult w;
  ASSERT_EQ(WalkFile(file, std::nullopt, &w), IC::kOk);
  std::vector<std::uint32_t> owners;
  for (const auto& e : w.entries) {
    EntryKind k = KindOf(e.key());
    if (k == EntryKind::kEmpty) continue;
    // Table name entries are marked 0xFFFFFFFF; every other entry is tagged with the table number
    // from its key.
    owners.push_back(k == EntryKind::kTableName ? 0xFFFFFFFF : TableNumberOf(e.key()));
  }
  // Table 1's entries, then table 2's, then the two names.
  std::size_t first_two = std::find(owners.begin(), owners.end(), t2) - owners.begin();
  EXPECT_TRUE(std::all_of(owners.begin(), owners.begin() + first_two, [&](auto o) { return o == t1; }));
  EXPECT_TRUE(std::all_of(owners.begin() + first_two, owners.end() - 2, [&](auto o) { return o == t2; }));
  EXPECT_EQ(owners[owners.size() - 1], 0xFFFFFFFFu);
  EXPECT_EQ(owners[owners.size() - 2], 0xFFFFFFFFu);
}

TEST(BulkBuilder, OemTableStoresOemStringsAndAnsiOrderedKeys) {
  BulkBuilder b;
  std::uint32_t t, r;
  ASSERT_EQ(b.AddTable("T", People(), true, DefaultCollation(), &t), IC::kOk);
  // 0xE9 appears in the name and in both memos: the name and the text memo are converted, the
  // binary blob is not.
  ASSERT_EQ(b.AddRecord(t, Person(1, "Jos\xE9"), {Bytes{0xE9}, Bytes{0xE9}}, &r), IC::kOk);
  Bytes file;
  ASSERT_EQ(b.Finish(&file), IC::kOk);
  WalkResult w;
  ASSERT_EQ(WalkFile(file, std::nullopt, &w), IC::kOk);
  auto data = OfKind(w.entries, EntryKind::kData);
  ASSERT_EQ(data.size(), 1u);
  // Byte 7 is the fourth name character, since NAME starts at offset 4.
  EXPECT_EQ(data[0].data()[7], 0x82);  // e acute in code page 850
  auto memos = OfKind(w.entries, EntryKind::kMemo);
  ASSERT_EQ(memos.size(), 2u);
  EXPECT_EQ(memos[0].data()[0], 0x82);  // text memo converted
  // Index 4 skips the blob chunk's 4-byte length.
  EXPECT_EQ(memos[1].data()[4], 0xE9);  // binary blob left alone
}

TEST(BulkBuilder, Refusals) {
  BulkBuilder b;
  std::uint32_t t, r;
  ASSERT_EQ(b.AddTable("T", People(), false, DefaultCollation(), &t), IC::kOk);
  // A second table with the same name is refused.
  EXPECT_EQ(b.AddTable("T", People(), false, DefaultCollation(), &t), IC::kBuilderDuplicateTable);
  // 23 bytes against a record length of 24.
  EXPECT_EQ(b.AddRecord(t, Bytes(23, 0), {}, &r), IC::kBuilderRecordSize);
  EXPECT_EQ(b.AddRecord(99, Person(1, "a"), {}, &r), IC::kBuilderUnknownTable);
  // One memo value for a table with two memos is refused, while an empty list was accepted above.
  EXPECT_EQ(b.AddRecord(t, Person(1, "a"), {Bytes()}, &r), IC::kBuilderMemoCount);
  TableDefinition bad = People();
  // Field 7 does not exist; People has two fields.
  bad.keys[0].components[0].field = 7;
  EXPECT_EQ(b.AddTable("U", bad, false, DefaultCollation(), &t), IC::kDefinitionBadComponentField);

  BulkBuilder dup;
  ASSERT_EQ(dup.AddTable("T", People(), false, DefaultCollation(), &t), IC::kOk);
  ASSERT_EQ(dup.AddRecord(t, Person(1, "a"), {}, &r), IC::kOk);
  // A duplicate in the unique key passes AddRecord and is caught only by Finish.
  ASSERT_EQ(dup.AddRecord(t, Person(1, "b"), {}, &r), IC::kOk);  // same unique ID
  Bytes file;
  EXPECT_EQ(dup.Finish(&file), IC::kDuplicateEntry);

  BulkBuilder full;
  // Near the top of the number range the table is still accepted, but no number can be issued for
  // its record.
  full.SetLastNumber(0xFDFFFFFE);
  ASSERT_EQ(full.AddTable("T", People(), false, DefaultCollation(), &t), IC::kOk);
  EXPECT_EQ(full.AddRecord(t, Person(1, "a"), {}, &r), IC::kCounterExhausted);
}

TEST(BulkBuilder, RawEntriesAndUncompressedOption) {
  BulkOptions o;
  o.compress = false;
  BulkBuilder b(o);
  Entry e;
  // Table 5, record 1, 3000 zero bytes: easy to compress, so any compressed page would show that
  // the option was ignored.
  ASSERT_EQ(MakeDataEntry(5, 1, Bytes(3000, 0), &e), IC::kOk);
  b.AddEntry(e);
  Bytes file;
  ASSERT_EQ(b.Finish(&file), IC::kOk);
  WalkResult w;
  ASSERT_EQ(WalkFile(file, std::nullopt, &w), IC::kOk);
  EXPECT_EQ(w.compressed_pages, 0u);
  // The empty entry plus the raw one.
  ASSERT_EQ(w.entries.size(), 2u);
  EXPECT_EQ(w.entries[1], e);
  EXPECT_EQ(UnitSizeOf(w.header, w.header.root_page), 12);  // 13 + 5 + 3009 + 5 bytes
}

}  // namespace
}  // namespace engine::format
