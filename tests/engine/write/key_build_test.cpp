// Key building: appended records made complete by BUILDfile, duplicates
// found by a build, FULLBUILD, component texts, and a build whose sort
// spills giving the same key as one sorted in memory.
#include <gtest/gtest.h>

#include <string>

#include "engine/format/entry_kinds.h"
#include "engine/read/file_check.h"
#include "engine/write/key_build.h"
#include "engine/write/write_state.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write::testing {
namespace {

using read::kOk;

class KeyBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(t.Op(read::kOpCreate), kOk);
    ASSERT_EQ(t.Open(), kOk);
  }
  TempDir dir;
  std::string path = dir.File("build.rvk");
  std::string name = path + "\\!ITEMS";
  ItemsTable t{name, false};
};

TEST_F(KeyBuild, AppendedRecordsBecomeCompleteAfterBuildFile) {
  t.Set(1, "b");
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  for (int i = 0; i < 3; ++i) {
    t.Set(10 + i, "a");
    ASSERT_EQ(t.Op(read::kOpAppend), kOk);
  }
  EXPECT_EQ(Counter(path, 0).count, 1u);
  EXPECT_EQ(Counter(path, 0).lowest_unindexed, 3u);  // records 2 (ADD), 3.. appended
  ASSERT_EQ(t.Op(read::kOpBuildFile), kOk);
  EXPECT_EQ(Counter(path, 0).count, 4u);
  EXPECT_EQ(Counter(path, 0).lowest_unindexed, 0u);
  EXPECT_EQ(Counter(path, 1).count, 4u);
  EXPECT_EQ(ReadInOrder(name, 0, false).size(), 4u);
  EXPECT_TRUE(Sound(path));
}

// A commit whose last flush runs on keeps the writer range only until that
// flush is over: readers of other processes wait for the commit, not for
// the rest of the build.
TEST_F(KeyBuild, RunningFlushKeepsTheWriterRangeOnlyUntilItEnds) {
  t.Close();
  EngineFileIoFactory() = nullptr;
  ASSERT_EQ(t.Open(), kOk);
  FileWriteState& state = WriteStateOf(*t.file.state->file);
  state.TakeWriterRange();
  ASSERT_TRUE(state.StartFlush());
  state.writer_range_kept = true;
  EXPECT_TRUE(state.writer_range_held) << "held while the flush runs";
  state.FinishFlush();
  EXPECT_FALSE(state.writer_range_held);
  EXPECT_FALSE(state.writer_range_kept);
  EXPECT_EQ(state.deferred_flush_error, 0);
}

// A build of more keys than 400 pages commits on its way; the last flush of
// each such commit runs on while the build goes on (real flushes here, not
// the tests' quick I/O). The keys end complete and in order, the file sound,
// and no writer range is left held for the next writer.
TEST_F(KeyBuild, BuildCommittingOnItsWayEndsCompleteAndSound) {
  t.Close();
  EngineFileIoFactory() = nullptr;  // ItemsTable puts the tests' own back at its end
  ASSERT_EQ(t.Open(), kOk);
  constexpr int kRecords = 36000;
  ASSERT_EQ(t.Op(read::kOpLogout), kOk);
  for (int i = 0; i < kRecords; ++i) {
    // Ids in a scattered order, names in few groups: both keys get many pages.
    t.Set((i * 7919) % kRecords, "n" + std::to_string(i % 97));
    ASSERT_EQ(t.Op(read::kOpAppend), kOk);
  }
  ASSERT_EQ(t.Op(read::kOpCommit), kOk);
  ASSERT_EQ(t.Op(read::kOpBuildFile), kOk);
  FileWriteState& state = WriteStateOf(*t.file.state->file);
  EXPECT_GE(state.overlapped_flushes, 1u) << "the build did not commit on its way";
  EXPECT_FALSE(state.writer_range_held);
  EXPECT_EQ(state.deferred_flush_error, 0);
  for (std::uint8_t k : {0, 1}) {
    EXPECT_EQ(Counter(path, k).count, static_cast<std::uint32_t>(kRecords)) << "key " << int{k};
    EXPECT_EQ(Counter(path, k).lowest_unindexed, 0u) << "key " << int{k};
  }
  const auto rows = ReadInOrder(name, 0, false);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRecords));
  for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].id, static_cast<std::int32_t>(i));
  EXPECT_TRUE(Sound(path));
}

TEST_F(KeyBuild, DuplicatesLeaveTheKeyIncompleteFromTheFirstOne) {
  std::vector<std::uint32_t> records;
  for (int i = 0; i < 8; ++i) {
    t.Set(i == 3 || i == 7 ? 99 : i, "x");
    ASSERT_EQ(t.Op(read::kOpAppend), kOk);
    records.push_back(t.Pointer());
  }
  EXPECT_EQ(t.Op(read::kOpBuildFile), read::kErrDuplicateKey);
  EXPECT_EQ(Counter(path, 0).count, 7u);
  EXPECT_EQ(Counter(path, 0).lowest_unindexed, records[7]);
  const auto rows = ReadInOrder(name, 0, false);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows.back().record, records[3]);
  EXPECT_EQ(t.Op(read::kOpBuildFile), read::kErrDuplicateKey) << "a second build reports it again";
  // The build stopped at the first key's error: the second key, although its
  // items were read in the same pass, stays unbuilt.
  EXPECT_EQ(Counter(path, 1).count, 0u);
  EXPECT_EQ(Counter(path, 1).lowest_unindexed, records[0]);
  EXPECT_TRUE(ReadInOrder(name, 1, false).empty());
}

// BUILDfile reads the records once for all keys, each key taking them from
// its own marker: keys left incomplete from different records (and one
// complete) end exactly as if ADD had kept them, also when the sorts spill.
TEST(KeyBuildMarkers, KeysIncompleteFromDifferentRecordsEndAsKeptByAdd) {
  TempDir dir;
  struct Step {
    int op;  // ADD, APPEND, or BUILDkey of key 1
    int count;
  };
  const Step steps[] = {{read::kOpAdd, 30}, {read::kOpAppend, 40}, {read::kOpBuildKey, 0}, {read::kOpAppend, 900},
                        {read::kOpAdd, 5}};
  for (const std::size_t sort_memory : {std::size_t{0}, std::size_t{600}}) {
    SCOPED_TRACE(sort_memory);
    const std::string built = dir.File("built" + std::to_string(sort_memory) + ".rvk");
    const std::string added = dir.File("added" + std::to_string(sort_memory) + ".rvk");
    for (const std::string& path : {built, added}) {
      ItemsTable t(path + "\\!ITEMS", false);
      ASSERT_EQ(t.Op(read::kOpCreate), kOk);
      ASSERT_EQ(t.Open(), kOk);
      int id = 0;
      for (const Step& step : steps) {
        if (step.op == read::kOpBuildKey) {
          if (path == built) {
            ASSERT_EQ(BuildKey(*t.file.state, t.file, 1), kOk);
          }
          continue;
        }
        for (int i = 0; i < step.count; ++i, ++id) {
          t.Set((id * 7919) % 10007, "n" + std::to_string(id % 23));
          ASSERT_EQ(t.Op(path == built ? step.op : read::kOpAdd), kOk);
        }
      }
      if (path == built) {
        EXPECT_NE(Counter(path, 0).lowest_unindexed, 0u);
        EXPECT_NE(Counter(path, 1).lowest_unindexed, 0u);
        EXPECT_LT(Counter(path, 0).lowest_unindexed, Counter(path, 1).lowest_unindexed);
        BuildOptions options;
        options.sort_memory = sort_memory;
        ASSERT_EQ(BuildFile(*t.file.state, t.file, false, options), kOk);
      }
      t.Close();
    }
    EXPECT_TRUE(ReadAllEntries(built) == ReadAllEntries(added));
    EXPECT_EQ(Counter(built, 1).count, 975u);
    EXPECT_TRUE(Sound(built));
  }
}

TEST_F(KeyBuild, FullBuildRebuildsAndSpilledSortGivesTheSameKey) {
  for (int i = 0; i < 3000; ++i) {
    t.Set((i * 7919) % 3001, "n" + std::to_string(i % 37));
    ASSERT_EQ(t.Op(read::kOpAppend), kOk);
  }
  BuildOptions tiny;
  tiny.sort_memory = 2000;  // about 250 items per run
  ASSERT_EQ(BuildKey(*t.file.state, t.file, 1, tiny), kOk);
  ASSERT_EQ(BuildKey(*t.file.state, t.file, 0, tiny), kOk);
  const auto spilled0 = ReadInOrder(name, 0, false);
  const auto spilled1 = ReadInOrder(name, 1, false);
  t.file.state->op_flags |= read::kFlagFullBuild;
  ASSERT_EQ(t.Op(read::kOpBuildKey, 0, 1), kOk);
  EXPECT_EQ(t.file.state->op_flags & read::kFlagFullBuild, 0u);
  ASSERT_EQ(t.Op(read::kOpBuildFile), kOk);
  EXPECT_EQ(ReadInOrder(name, 0, false), spilled0);
  EXPECT_EQ(ReadInOrder(name, 1, false), spilled1);
  EXPECT_EQ(spilled0.size(), 3000u);
  EXPECT_EQ(Counter(path, 1).count, 3000u);
  EXPECT_TRUE(Sound(path));
}

TEST(ComponentText, FieldsByNameWithDirections) {
  read::Descriptors d;
  read::FieldDesc name, city;
  name.name = "NAME";
  name.ordinal = 0;
  city.name = "CITY";
  city.ordinal = 1;
  d.fields = {name, city};
  std::vector<read::KeyComponentDesc> out;
  ASSERT_EQ(ParseComponentText("-NAME,+city", d, &out), kOk);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].direction, 1);
  EXPECT_EQ(out[1].field, 1u);
  EXPECT_EQ(ParseComponentText("NAME, CITY", d, &out), kOk);
  for (const char* bad : {"", "NAME ,CITY", "NAME,ZIP", "NAME,"})
    EXPECT_EQ(ParseComponentText(bad, d, &out), read::kErrBadIndexString) << bad;
}

}  // namespace
}  // namespace engine::write::testing
