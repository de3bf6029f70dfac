// Key building: appended records made complete by BUILDfile, duplicates
// found by a build, FULLBUILD, component texts, and a build whose sort
// spills giving the same key as one sorted in memory.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <string>

#include "engine/format/entry_kinds.h"
#include "engine/entry/entry.h"
#include "engine/read/file_check.h"
#include "engine/write/key_build.h"
#include "engine/write/write_state.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write::testing {
namespace {

using read::kOk;
namespace fs = std::filesystem;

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

int BuildDynOf(ItemsTable& t, int key, const std::string& components) {
  read::OperationArgs args;
  args.key = key;
  args.text = components;
  entry::Operation(read::kOpBuildDyn, t.file, args);
  return t.file.errors.error;
}

std::vector<std::int32_t> Ids(const std::string& name, int key) {
  std::vector<std::int32_t> ids;
  for (const Row& r : ReadInOrder(name, key, false)) ids.push_back(r.id);
  return ids;
}

// BUILDdyn on a key with stored components takes any valid component text:
// the key is rebuilt by the new components, which the stored definition then
// names (the file stays sound, and a later open of the same declaration
// agrees with it while one of the old components no longer does), and
// records added afterwards go into the key by the new components.
TEST_F(KeyBuild, BuildDynGivesAStoredKeyNewComponents) {
  for (const auto& [id, text] : std::vector<std::pair<int, const char*>>{{3, "b"}, {1, "C"}, {2, "a"}, {4, "B"}}) {
    t.Set(id, text);
    ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  }
  ASSERT_EQ(BuildDynOf(t, 1, "-ITE:NAME, +ite:id"), kOk);
  t.Set(5, "c");
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  EXPECT_EQ(Ids(name, 1), (std::vector<std::int32_t>{1, 5, 3, 4, 2}));
  EXPECT_EQ(Counter(path, 1).count, 5u);
  EXPECT_EQ(Counter(path, 1).lowest_unindexed, 0u);
  EXPECT_TRUE(Sound(path));
  t.Close();
  ASSERT_EQ(t.Open(), kOk) << "the declaration took the new components";
  {
    ItemsTable old(name, false);
    EXPECT_EQ(old.Open(), read::kErrBadDeclaration);
  }
  // Back to one ascending component: the declaration of the fixture again.
  ASSERT_EQ(BuildDynOf(t, 1, "ITE:NAME"), kOk);
  EXPECT_EQ(Ids(name, 1), (std::vector<std::int32_t>{2, 3, 4, 1, 5}));
  t.Close();
  ItemsTable fresh(name, false);
  EXPECT_EQ(fresh.Open(), kOk);
  EXPECT_TRUE(Sound(path));
}

// Changing a stored key's components needs the table to itself and a valid
// text; a refused BUILDdyn leaves the key and the file as they were.
TEST_F(KeyBuild, BuildDynWithNewComponentsIsRefusedWithoutExclusiveUse) {
  for (int id : {2, 1, 3}) {
    t.Set(id, "n" + std::to_string(4 - id));
    ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  }
  t.Close();
  const format::Bytes before = ReadFile(path);
  struct Case {
    const char* what;
    int mode;
    bool lock;          // LOCKfile after the open
    bool second_user;   // another table state of this process has the file open
    const char* text;
    int expected;
  };
  const int shared = read::kAccessReadWrite | read::kDenyNone;
  const int deny_write = read::kAccessReadWrite | read::kDenyWrite;
  const Case cases[] = {
      {"fully shared", shared, false, false, "-ITE:NAME", read::kErrExclusive},
      {"read only", read::kAccessRead | read::kDenyWrite, false, false, "-ITE:NAME", read::kErrAccessDenied},
      {"another user here", deny_write, false, true, "-ITE:NAME", read::kErrExclusive},
      {"no such field", deny_write, false, false, "ITE:NAME,ITE:NOPE", read::kErrBadIndexString},
      {"blank before the comma", deny_write, false, false, "ITE:NAME ,ITE:ID", read::kErrBadIndexString},
      {"empty", deny_write, false, false, "", read::kErrBadIndexString},
      {"shared but locked", shared, true, false, "-ITE:NAME", kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemsTable u(name, false);
    ASSERT_EQ(u.Open(c.mode), kOk);
    if (c.lock) {
      ASSERT_EQ(u.Op(read::kOpLockFile), kOk);
    }
    ItemsTable other(name, false);
    if (c.second_user) {
      ASSERT_EQ(other.Open(c.mode), kOk);
    }
    EXPECT_EQ(BuildDynOf(u, 1, c.text), c.expected);
    if (c.second_user) other.Close();
    u.Close();
    if (c.expected != kOk) {
      EXPECT_EQ(ReadFile(path), before);
    }
  }
  EXPECT_EQ(Ids(name, 1), (std::vector<std::int32_t>{1, 2, 3}));
}

// A sort whose temporary file cannot be made or written has lost items: the
// build fails with the system's error and a text saying why, the key stays
// incomplete and the file sound; a build that can spill completes it.
TEST_F(KeyBuild, ASortThatCannotSpillFailsTheBuildAndLeavesTheKeyIncomplete) {
  for (int i = 0; i < 3000; ++i) {
    t.Set((i * 7919) % 3001, "n" + std::to_string(i % 37));
    ASSERT_EQ(t.Op(read::kOpAppend), kOk);
  }
  const fs::path small = dir.File("small");
  fs::create_directory(small);
  // A 4 KB file system, in a mount namespace of this test's own.
  const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                       ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4k") == 0;
  struct Restore {
    std::string tmpdir;
    bool had;
    fs::path mount;
    ~Restore() {
      if (had) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
      } else {
        ::unsetenv("TMPDIR");
      }
      if (!mount.empty()) ::umount2(mount.c_str(), MNT_DETACH);
    }
  } restore{std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "", std::getenv("TMPDIR") != nullptr,
            mounted ? small : fs::path()};
  struct Case {
    const char* what;
    std::string folder;
    int error;
  };
  std::vector<Case> cases = {{"no such folder", dir.File("missing"), ENOENT}};
  if (mounted) cases.push_back({"a full file system", small.string(), ENOSPC});
  BuildOptions tiny;
  tiny.sort_memory = 2000;  // spills after about 250 items
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("TMPDIR", c.folder.c_str(), 1);
    // One key, and every key in one scan (BUILDfile), each followed by the
    // commit of what it left.
    EXPECT_EQ(BuildKey(*t.file.state, t.file, 1, tiny), c.error);
    const std::string& why = WriteStateOf(*t.file.state->file).failure;
    EXPECT_NE(why.find("the key is not complete"), std::string::npos) << why;
    ASSERT_EQ(t.Op(read::kOpFlush), kOk);
    EXPECT_NE(Counter(path, 1).lowest_unindexed, 0u);
    EXPECT_LT(ReadInOrder(name, 1, false).size(), 3000u);
    EXPECT_TRUE(Sound(path));
    EXPECT_EQ(BuildFile(*t.file.state, t.file, false, tiny), c.error);
    ASSERT_EQ(t.Op(read::kOpFlush), kOk);
    EXPECT_NE(Counter(path, 0).lowest_unindexed, 0u);
    EXPECT_NE(Counter(path, 1).lowest_unindexed, 0u);
    EXPECT_TRUE(Sound(path));
  }
  if (!mounted) std::cout << "[ note ] no small file system could be mounted: the full-disk case did not run\n";
  ::setenv("TMPDIR", dir.File("").c_str(), 1);
  ASSERT_EQ(BuildKey(*t.file.state, t.file, 1, tiny), kOk);
  ASSERT_EQ(t.Op(read::kOpFlush), kOk);
  EXPECT_EQ(Counter(path, 1).lowest_unindexed, 0u);
  EXPECT_EQ(ReadInOrder(name, 1, false).size(), 3000u);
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
