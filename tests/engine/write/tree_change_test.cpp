// Inserting where an entry may already exist (one search for the check and
// the insertion, at a cursor when its leaf decides the place), and changing
// an entry's data part in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "engine/format/entry_kinds.h"
#include "engine/write/commit.h"
#include "engine/write/key_maintenance.h"
#include "engine/write/tree_writer.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using format::Bytes;
using format::Entry;

constexpr std::uint16_t kLength = 40;

Entry Data(std::uint32_t table, std::uint32_t record, std::uint32_t seed) {
  Entry e;
  EXPECT_TRUE(format::Ok(format::MakeDataEntry(table, record, MakeImage(kLength, seed), &e)));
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

class TreeChange : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_ = BuildTextTable(kLength, 0);
    WriteFile(path_, seed_.image);
    model_ = ReadAllEntries(path_);
  }
  // The data counter kept right, so that the whole-file check applies.
  void StoreCount(read::FileContext& c, std::uint32_t count) {
    WriteCounter(c, seed_.table, format::kKindData, format::CounterValue{count, 0});
    model_[format::CounterKey(seed_.table, format::kKindData)] =
        format::MakeCounterEntry(seed_.table, format::kKindData, count, 0);
  }
  TempDir dir_;
  std::string path_ = dir_.File("t.rvk");
  TableFile seed_;
  EntryMap model_;
};

// Record numbers offered in different orders, each offered twice (the second
// offer must be refused and change nothing), with one cursor following the
// inserts. Enough records to split leaves and raise the tree.
TEST_F(TreeChange, InsertIfAbsentKeepsTheTreeEqualToAModel) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint32_t>&)> order;
  };
  const Case cases[] = {
      {"ascending", [](std::vector<std::uint32_t>&) {}},
      {"descending", [](std::vector<std::uint32_t>& v) { std::reverse(v.begin(), v.end()); }},
      {"random", [](std::vector<std::uint32_t>& v) { std::shuffle(v.begin(), v.end(), std::mt19937(5)); }},
      {"interleaved runs",
       [](std::vector<std::uint32_t>& v) {
         std::stable_partition(v.begin(), v.end(), [](std::uint32_t r) { return r % 3 == 0; });
       }},
  };
  std::uint32_t base = 1;
  std::uint32_t count = 0;
  Session s(path_);
  for (const Case& k : cases) {
    std::vector<std::uint32_t> records(1500);
    std::iota(records.begin(), records.end(), base);
    base += 10000;
    k.order(records);
    ASSERT_EQ(s.Write([&](read::FileContext& c) {
      read::Cursor cursor;
      std::mt19937 random(count);
      for (std::size_t i = 0; i < records.size(); ++i) {
        const Entry e = Data(seed_.table, records[i], records[i]);
        ASSERT_TRUE(InsertIfAbsent(c, cursor, e)) << k.name << " record " << records[i];
        EXPECT_EQ(cursor.key, Key(e)) << k.name;
        model_[Key(e)] = e;
        ++count;
        // An earlier record again (another image): refused, nothing changes.
        const std::uint32_t again = records[random() % (i + 1)];
        EXPECT_FALSE(InsertIfAbsent(c, cursor, Data(seed_.table, again, again + 1))) << k.name << " " << again;
      }
      StoreCount(c, count);
    }), 0) << k.name;
    ASSERT_EQ(ReadAllEntries(path_), model_) << k.name;
    const auto problems = TreeProblems(path_);
    ASSERT_TRUE(problems.empty()) << k.name << ": " << problems.front();
  }
  EXPECT_GT(ShapeOf(path_).levels, 1);
}

// Runs moved into the cursor's leaf in one step leave the same file, byte
// for byte, as the same entries inserted one at a time: runs that fit, runs
// cut short by the split limit or by the leaf's next entry.
TEST_F(TreeChange, RunsAtTheCursorEqualSingleInserts) {
  const std::string single_path = dir_.File("single.rvk");
  WriteFile(single_path, seed_.image);
  Session runs(path_), single(single_path);
  auto seed = [&](read::FileContext& c) {
    for (std::uint32_t r = 1; r <= 40; ++r) Insert(c, Data(seed_.table, r * 1000, r));
  };
  ASSERT_EQ(runs.Write(seed), 0);
  ASSERT_EQ(single.Write(seed), 0);
  std::size_t taken_in_runs = 0;
  for (std::uint32_t gap : {3u, 7u, 20u, 40u}) {
    // The entries between two seeded records, in runs of 1, 2, 3, ... (the
    // last run reaching past the next seeded record).
    std::vector<Entry> all;
    for (std::uint32_t r = gap * 1000 + 2; r < gap * 1000 + 1500; r += 3) all.push_back(Data(seed_.table, r, r));
    ASSERT_EQ(runs.Write([&](read::FileContext& c) {
      read::Cursor cursor;
      Entry found;
      ASSERT_TRUE(c.FindExact(format::DataKey(seed_.table, gap * 1000), &found, &cursor));
      std::size_t at = 0;
      for (std::size_t length = 1; at < all.size(); ++length) {
        std::vector<Entry> run(all.begin() + static_cast<std::ptrdiff_t>(at),
                               all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + length)));
        for (std::size_t i = 0; i < run.size();) {
          const std::size_t m = InsertRunAtCursor(c, cursor, run, i);
          taken_in_runs += m;
          if (m == 0) InsertAtCursor(c, cursor, run[i++]);
          else i += m;
          EXPECT_EQ(cursor.key, Key(all[at + i - 1]));
        }
        at += run.size();
      }
    }), 0);
    ASSERT_EQ(single.Write([&](read::FileContext& c) {
      for (const Entry& e : all) Insert(c, e);
    }), 0);
    ASSERT_EQ(ReadFile(path_), ReadFile(single_path)) << "gap " << gap;
  }
  EXPECT_GT(taken_in_runs, 100u) << "most entries went in runs";
  EXPECT_GT(ShapeOf(path_).levels, 1);
}

TEST_F(TreeChange, DataChangesInPlaceOnlyAtTheSameLength) {
  Session s(path_);
  ASSERT_EQ(s.Write([&](read::FileContext& c) {
    for (std::uint32_t r = 1; r <= 300; ++r) {
      const Entry e = Data(seed_.table, r, r);
      Insert(c, e);
      model_[Key(e)] = e;
    }
    StoreCount(c, 300);
  }), 0);

  const Entry changed = Data(seed_.table, 150, 9999);
  ASSERT_EQ(s.Write([&](read::FileContext& c) {
    read::Cursor cursor;
    Entry found;
    ASSERT_TRUE(c.FindExact(format::DataKey(seed_.table, 151), &found, &cursor));
    const LeafEntry at = FindForChange(c, changed.key());
    ASSERT_TRUE(at);
    ReplaceData(c, at, changed.data());
    model_[Key(changed)] = changed;
    // The cursor's page changed only in a data part: it still finds its
    // neighbour there, and the new data is what a search returns.
    ASSERT_TRUE(c.FindExact(format::DataKey(seed_.table, 150), &found, &cursor));
    EXPECT_EQ(found, changed);

    const LeafEntry other = FindForChange(c, format::DataKey(seed_.table, 10));
    ASSERT_TRUE(other);
    const Bytes longer(kLength + 1, 'x');
    EXPECT_EQ(CodeOf([&] { ReplaceData(c, other, longer); }), 3206);
    EXPECT_FALSE(FindForChange(c, format::DataKey(seed_.table, 301))) << "absent";
    EXPECT_FALSE(FindForChange(c, Bytes{})) << "the EmptyEntry is no stored entry";
  }), 0);
  EXPECT_EQ(ReadAllEntries(path_), model_);
  const auto problems = TreeProblems(path_);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(TreeChange, ChangesOutsideWritingModeAreRefused) {
  Session s(path_);
  ASSERT_EQ(s.Write([&](read::FileContext& c) { Insert(c, Data(seed_.table, 1, 1)); }), 0);
  read::FileContext& c = s.ctx();
  read::Cursor cursor;
  EXPECT_EQ(CodeOf([&] { InsertIfAbsent(c, cursor, Data(seed_.table, 2, 2)); }),
            static_cast<int>(format::InternalCode::kInsertNotWriting));
  const LeafEntry at = FindForChange(c, format::DataKey(seed_.table, 1));
  ASSERT_TRUE(at) << "finding is a read";
  const Entry same = Data(seed_.table, 1, 7);
  EXPECT_EQ(CodeOf([&] { ReplaceData(c, at, same.data()); }),
            static_cast<int>(format::InternalCode::kMarkDirtyNotWriting));
  c.EndOperation();
}

}  // namespace
}  // namespace engine::write
