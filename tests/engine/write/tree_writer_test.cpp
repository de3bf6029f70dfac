// Entry tree writing: random insertions and removals against a model, the
// split and separator rules, freeing slots, and the cursor fast paths.
#include <gtest/gtest.h>

#include <random>

#include "engine/format/block_map.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/page.h"
#include "engine/read/codes.h"
#include "engine/write/commit.h"
#include "engine/write/tree_writer.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using format::Bytes;
using format::Entry;

Entry Data(std::uint32_t table, std::uint32_t record, std::uint16_t length, std::uint32_t seed) {
  Entry e;
  EXPECT_TRUE(format::Ok(format::MakeDataEntry(table, record, MakeImage(length, seed), &e)));
  return e;
}

Bytes Key(const Entry& e) { return Bytes(e.key().begin(), e.key().end()); }

int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const format::CorruptionError& e) {
    return static_cast<int>(e.code());
  }
  return 0;
}

// A table file kept equal to a model: records added and removed at random,
// the record counter kept right, a commit every few operations; after each
// commit the file on disk holds exactly the model and is structurally sound.
class RandomWrites : public ::testing::TestWithParam<bool> {};

TEST_P(RandomWrites, FileMatchesModelAfterEveryCommit) {
  const bool from_bulk = GetParam();
  constexpr std::uint16_t kLength = 180;
  TempDir dir;
  const std::string path = dir.File("t.rvk");
  TableFile seed = BuildTextTable(kLength, from_bulk ? 400 : 0);
  EntryMap model;
  if (from_bulk) {
    WriteFile(path, seed.image);
    model = ReadAllEntries(path);
  } else {
    // A fresh (zero-length) file gets the table's entries one by one.
    WriteFile(dir.File("seed.rvk"), seed.image);
    const EntryMap entries = ReadAllEntries(dir.File("seed.rvk"));
    WriteFile(path, {});
    Session s(path);
    ASSERT_EQ(s.Write([&](read::FileContext& c) {
      for (const auto& [k, e] : entries) Insert(c, e);
    }), 0);
    model = entries;
  }
  std::vector<std::uint32_t> live = seed.records;
  std::uint32_t next_record = from_bulk ? 100000 : 1000;
  std::mt19937 random(from_bulk ? 7 : 3);
  const Bytes counter_key = format::CounterKey(seed.table, format::kKindData);

  Session s(path);
  for (int round = 0; round < 12 * Scale(); ++round) {
    ASSERT_EQ(s.Write([&](read::FileContext& c) {
      const int ops = 20 + static_cast<int>(random() % 150);
      for (int i = 0; i < ops; ++i) {
        const bool add = live.size() < 50 || random() % 100 < (round % 12 < 6 ? 70 : 25);
        if (add) {
          const Entry e = Data(seed.table, next_record, kLength, random());
          live.push_back(next_record++);
          Insert(c, e);
          model[Key(e)] = e;
        } else {
          const std::size_t at = random() % live.size();
          const Bytes key = format::DataKey(seed.table, live[at]);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
          Remove(c, key);
          model.erase(key);
        }
      }
      const Entry counter = format::MakeCounterEntry(seed.table, format::kKindData,
                                                     static_cast<std::uint32_t>(live.size()), 0);
      Remove(c, counter_key);
      Insert(c, counter);
      model[counter_key] = counter;
    }), 0) << "round " << round;
    ASSERT_EQ(ReadAllEntries(path), model) << "round " << round;
    const auto problems = TreeProblems(path);
    ASSERT_TRUE(problems.empty()) << "round " << round << ": " << problems.front();
  }
  EXPECT_GT(ShapeOf(path).levels, 1);
}

INSTANTIATE_TEST_SUITE_P(FreshAndBulkBuilt, RandomWrites, ::testing::Bool());

// A fresh file whose tree is built from raw entries (the whole-file check
// does not apply: these are no table's entries).
class RawTree : public ::testing::Test {
 protected:
  RawTree() : path_(dir_.File("raw.rvk")) { WriteFile(path_, {}); }
  static Entry Raw(std::uint32_t n, std::size_t length) {
    Bytes b(length, 0x41);
    format::StoreU32Be(b.data(), n);
    return Entry(b, 4);
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(RawTree, SplitLimitsAndRootKeepsItsNumber) {
  Session s(path_);
  read::FileContext& c = s.ctx();
  ASSERT_EQ(StartWrite(c), 0);
  // 20 entries of 195 bytes plus the EmptyEntry: 21 entries, estimate
  // 13 + 5 + 20 * 200 = 4018: no split yet.
  for (std::uint32_t i = 1; i <= 20; ++i) Insert(c, Raw(i, 195));
  const std::uint32_t root = c.header().root_page;
  EXPECT_EQ(root, 0xFFFFFFFFu) << "the root of a fresh file is the first temporary page";
  EXPECT_EQ(c.AccessPage(root)->level, 0);
  EXPECT_EQ(c.AccessPage(root)->size_estimate, 4018u);
  // The 22nd entry passes 4096 with more than 20 entries: the root splits
  // into two leaves and rises a level, keeping its number.
  Insert(c, Raw(21, 195));
  EXPECT_EQ(c.header().root_page, root);
  ASSERT_EQ(c.AccessPage(root)->level, 1);
  EXPECT_EQ(c.AccessPage(root)->entries.size(), 2u);
  ASSERT_EQ(CommitFile(c), 0);
  EndWrite(c);
  c.EndOperation();
  for (const std::string& p : TreeProblems(path_)) EXPECT_EQ(p.rfind("check:", 0), 0u) << p;
  EXPECT_EQ(ShapeOf(path_).levels, 2);
}

TEST_F(RawTree, FewLargeEntriesSplitOnlyPastTheLargeLimit) {
  Session s(path_);
  read::FileContext& c = s.ctx();
  ASSERT_EQ(StartWrite(c), 0);
  // Two entries of 7000 bytes: estimate 18 + 2 * 7005 = 14028, no split.
  Insert(c, Raw(1, 7000));
  Insert(c, Raw(2, 7000));
  EXPECT_EQ(c.AccessPage(c.header().root_page)->level, 0);
  // A third passes 15094: split.
  Insert(c, Raw(3, 1500));
  EXPECT_EQ(c.AccessPage(c.header().root_page)->level, 1);
  // An entry of 15094 bytes cannot be formed; one alone over the split
  // limit cannot be split.
  EXPECT_EQ(CodeOf([&] { Insert(c, Raw(9, 15094)); }), 824);
  EXPECT_EQ(CodeOf([&] { Insert(c, Raw(8, 15093)); }), 1364);
  c.Forget();
  WriteStateOf(c).dirty = false;
  EndWrite(c);
  c.EndOperation();
}

// A child link that points back up the path (a damaged index page) is
// damage, not a descent that never ends.
TEST_F(RawTree, AChildLinkBackUpThePathIsDamage) {
  Session s(path_);
  read::FileContext& c = s.ctx();
  ASSERT_EQ(StartWrite(c), 0);
  for (std::uint32_t i = 1; i <= 21; ++i) Insert(c, Raw(i, 195));
  const std::uint32_t root = c.header().root_page;
  ASSERT_EQ(c.AccessPage(root)->level, 1);
  c.AccessPage(root)->entries.back().child = root;
  EXPECT_EQ(CodeOf([&] { Insert(c, Raw(40, 195)); }), 3205);
  EXPECT_EQ(CodeOf([&] { Remove(c, Key(Raw(21, 195))); }), 3205);
  c.Forget();
  WriteStateOf(c).dirty = false;
  EndWrite(c);
  c.EndOperation();
}

TEST_F(RawTree, WritingOutsideWritingModeIsRefused) {
  Session s(path_);
  read::FileContext& c = s.ctx();
  ASSERT_EQ(c.ValidateHeader(), 0);
  EXPECT_EQ(CodeOf([&] { Insert(c, Raw(1, 10)); }), 1194);
  EXPECT_EQ(CodeOf([&] { Remove(c, Key(Raw(1, 10))); }), 1203);
  read::Cursor cursor;
  EXPECT_EQ(CodeOf([&] { InsertAtCursor(c, cursor, Raw(1, 10)); }), 231);
  ASSERT_EQ(StartWrite(c), 0);
  Insert(c, Raw(1, 10));
  EXPECT_EQ(CodeOf([&] { Insert(c, Raw(1, 12)); }), 706);
  EXPECT_EQ(CodeOf([&] { Remove(c, Key(Raw(2, 10))); }), 780);
  EXPECT_EQ(CommitFile(c), 0);
  EndWrite(c);
  c.EndOperation();
}

TEST_F(RawTree, SeparatorsFollowFirstKeysAndEmptiedPagesFreeTheirSlots) {
  Session s(path_);
  // 200 entries of 100 bytes: several leaves of one block.
  ASSERT_EQ(s.Write([&](read::FileContext& c) {
    for (std::uint32_t i = 1; i <= 200; ++i) Insert(c, Raw(i * 10, 100));
  }), 0);
  const TreeShape before = ShapeOf(path_);
  ASSERT_EQ(before.levels, 2);
  // Removing the first entry of every non-leftmost leaf: their separators
  // follow (checked by the walk: separator == first key).
  read::FileContext& c = s.ctx();
  ASSERT_EQ(s.Write([&](read::FileContext& c) {
    const std::vector<Entry> seps = c.AccessPage(c.header().root_page)->entries;
    for (std::size_t i = 1; i < seps.size(); ++i) Remove(c, seps[i].key());
  }), 0);
  for (const std::string& p : TreeProblems(path_)) EXPECT_EQ(p.rfind("check:", 0), 0u) << p;
  // Emptying the second leaf entirely frees its slot: the block shrinks by
  // one page and stays dense.
  ASSERT_EQ(s.Write([&](read::FileContext& c) {
    const std::vector<Entry> seps = c.AccessPage(c.header().root_page)->entries;
    const Entry second = seps[1];
    Bytes key(second.key().begin(), second.key().end());
    std::vector<Bytes> victims;
    Entry e;
    while (c.FindNext(key, &e) && (seps.size() < 3 || format::CompareKeys(e.key(), seps[2].key()) < 0)) {
      key.assign(e.key().begin(), e.key().end());
      victims.push_back(key);
    }
    Remove(c, second.key());
    for (const Bytes& v : victims) Remove(c, v);
  }), 0);
  (void)c;
  const TreeShape after = ShapeOf(path_);
  EXPECT_EQ(after.pages, before.pages - 1);
  for (const std::string& p : TreeProblems(path_)) EXPECT_EQ(p.rfind("check:", 0), 0u) << p;
}

TEST_F(RawTree, AGrowingPageMovesToTheBlockOfItsSize) {
  Session s(path_);
  ASSERT_EQ(s.Write([&](read::FileContext& c) {
    for (std::uint32_t i = 1; i <= 3; ++i) Insert(c, Raw(i, 40));
  }), 0);
  EXPECT_EQ(ShapeOf(path_).block_pages, (std::map<int, std::uint32_t>{{1, 1}}));
  // Entries that do not compress: the root leaf passes 256 bytes.
  ASSERT_EQ(s.Write([&](read::FileContext& c) {
    Entry e = Raw(4, 250);
    for (std::size_t i = 4; i < e.bytes.size(); ++i) e.bytes[i] = static_cast<std::uint8_t>(i * 7);
    Insert(c, e);
  }), 0);
  EXPECT_EQ(ShapeOf(path_).block_pages, (std::map<int, std::uint32_t>{{2, 1}}));
  for (const std::string& p : TreeProblems(path_)) EXPECT_EQ(p.rfind("check:", 0), 0u) << p;
}

TEST_F(RawTree, CursorFastPaths) {
  Session s(path_);
  ASSERT_EQ(s.Write([&](read::FileContext& c) {
    for (std::uint32_t i = 1; i <= 50; ++i) Insert(c, Raw(i * 10, 30));
  }), 0);
  read::FileContext& c = s.ctx();
  ASSERT_EQ(StartWrite(c), 0);
  read::Cursor cursor;
  Entry found;
  ASSERT_TRUE(c.FindExact(Key(Raw(100, 30)), &found, &cursor));
  // Between the cursor's entry and its successor: the cursor follows.
  for (std::uint32_t i = 1; i <= 5; ++i) {
    InsertAtCursor(c, cursor, Raw(100 + i, 30));
    EXPECT_EQ(cursor.key, Key(Raw(100 + i, 30)));
  }
  // Past the last entry (no successor in the leaf): through the root.
  ASSERT_TRUE(c.FindExact(Key(Raw(500, 30)), &found, &cursor));
  InsertAtCursor(c, cursor, Raw(501, 30));
  EXPECT_EQ(cursor.key, Key(Raw(501, 30)));
  // Removing at the cursor moves it to the predecessor.
  RemoveAtCursor(c, cursor);
  EXPECT_EQ(cursor.key, Key(Raw(500, 30)));
  ASSERT_TRUE(c.FindExact(Key(Raw(10, 30)), &found, &cursor));
  RemoveAtCursor(c, cursor);
  EXPECT_TRUE(cursor.key.empty()) << "the first entry's predecessor is the EmptyEntry";
  ASSERT_EQ(CommitFile(c), 0);
  EndWrite(c);
  c.EndOperation();
  const EntryMap all = ReadAllEntries(path_);
  EXPECT_EQ(all.size(), 50u + 5 - 1) << "the EmptyEntry is never listed";
  EXPECT_TRUE(all.count(Key(Raw(103, 30))));
  EXPECT_FALSE(all.count(Key(Raw(10, 30))));
  EXPECT_FALSE(all.count(Key(Raw(501, 30))));
}

}  // namespace
}  // namespace engine::write
