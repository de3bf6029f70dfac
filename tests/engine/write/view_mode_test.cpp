// The end-of-operation rule as the operation entry runs it: deferral in
// stream mode and inside a view, bounded by dirty pages and by the count of
// operations (reads count too), INVIEW/ENDVIEW, and CLOSE (or a dropped
// table state) writing what is pending and cutting the file to its end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/entry/entry.h"
#include "engine/format/block_map.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/header.h"
#include "engine/read/file_check.h"
#include "engine/write/record_operation.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write::testing {
namespace {

using read::kOk;

std::size_t DataOnDisk(const std::string& path) {
  std::size_t n = 0;
  for (const auto& [key, e] : ReadAllEntries(path)) n += format::KindOf(key) == format::EntryKind::kData;
  return n;
}

class EndOfOperationRule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(t.Op(read::kOpCreate), kOk);
    ASSERT_EQ(t.Open(), kOk);
  }
  int Add(int id) {
    t.Set(id, "n" + std::to_string(id));
    return t.Op(read::kOpAdd);
  }
  TempDir dir;
  std::string path = dir.File("end.rvk");
  std::string name = path + "\\!ITEMS";
  ItemsTable t{name, true};
};

TEST_F(EndOfOperationRule, ReadsOfAStreamingTableCountTowardTheOperationBound) {
  ASSERT_EQ(t.Op(read::kOpStream), kOk);  // operation 1
  ASSERT_EQ(Add(1), kOk);                 // operation 2
  // Operations 3 .. 4999 are reads: the change stays in memory throughout.
  for (std::uint32_t i = 3; i < kStreamOperations; ++i) ASSERT_EQ(t.Op(read::kOpRecordsFile), kOk);
  EXPECT_EQ(StreamCount(*t.file.state), kStreamOperations - 1);
  EXPECT_EQ(DataOnDisk(path), 0u) << "committed before the 5000th operation";
  ASSERT_EQ(t.Op(read::kOpRecordsFile), kOk);  // the 5000th
  EXPECT_EQ(DataOnDisk(path), 1u);
  EXPECT_EQ(StreamCount(*t.file.state), 0u);
  // Counting starts again after the commit.
  ASSERT_EQ(Add(2), kOk);
  EXPECT_EQ(DataOnDisk(path), 1u);
  ASSERT_EQ(t.Op(read::kOpFlush), kOk);
  EXPECT_EQ(DataOnDisk(path), 2u);
}

TEST_F(EndOfOperationRule, DirtyPagesBoundDeferredChanges) {
  ASSERT_EQ(t.Op(read::kOpStream), kOk);
  const std::string text(590, 'x');
  int added = 0;
  while (DataOnDisk(path) == 0 && added < 2000) {
    t.Set(++added, "m");
    t.SetNotes(text + std::to_string(added));
    ASSERT_EQ(t.Op(read::kOpAdd), kOk);
    ASSERT_LT(t.file.state->file->cache().dirty_count(), kStreamDirtyPages) << "after ADD " << added;
  }
  EXPECT_GT(DataOnDisk(path), 0u) << "40 dirty pages forced a commit";
  EXPECT_LT(added, 2000);
  ASSERT_EQ(t.Op(read::kOpFlush), kOk);
  EXPECT_EQ(DataOnDisk(path), static_cast<std::size_t>(added));
}

TEST_F(EndOfOperationRule, ViewDefersCommitsUntilEndView) {
  struct Case {
    const char* what;
    bool stream_first;    // STREAM before INVIEW: no view mark
    bool end_view;        // ENDVIEW at the end (else FLUSH)
  };
  const Case cases[] = {
      {"view", false, true},
      {"stream, then INVIEW (ignored), FLUSH", true, false},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = DataOnDisk(path);
    if (c.stream_first) {
      ASSERT_EQ(t.Op(read::kOpStream), kOk);
    }
    ASSERT_EQ(t.Op(read::kOpInView), kOk);
    EXPECT_EQ((t.file.state_flags & read::kStateInView) != 0, !c.stream_first);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Add(++id), kOk);
    ASSERT_EQ(t.Op(read::kOpRecordsFile), kOk);  // a read inside the view
    EXPECT_EQ(DataOnDisk(path), before) << "deferred";
    ASSERT_EQ(t.Op(c.end_view ? read::kOpEndView : read::kOpFlush), kOk);
    EXPECT_EQ(DataOnDisk(path), before + 3);
    EXPECT_EQ(t.file.state_flags & (read::kStateInView | read::kStateStream), 0u);
  }
  // ENDVIEW without INVIEW does nothing, and outside a view every write is
  // committed at once.
  ASSERT_EQ(t.Op(read::kOpEndView), kOk);
  ASSERT_EQ(Add(++id), kOk);
  EXPECT_EQ(DataOnDisk(path), 7u);
}

TEST_F(EndOfOperationRule, CloseWritesPendingChangesAndCutsTheFile) {
  ASSERT_EQ(t.Op(read::kOpStream), kOk);
  for (int i = 1; i <= 50; ++i) ASSERT_EQ(Add(i), kOk);
  EXPECT_EQ(DataOnDisk(path), 0u);
  ASSERT_EQ(t.Op(read::kOpClose), kOk);
  EXPECT_EQ(t.file.state_flags, 0u);
  EXPECT_EQ(DataOnDisk(path), 50u);
  // Nothing is left behind the logical end (commits put journal images there).
  const format::Bytes bytes = ReadFile(path);
  format::FileHeader header;
  ASSERT_EQ(format::DecodeHeader(format::ByteView(bytes.data(), format::kHeaderSize), &header),
            format::HeaderResult::kOk);
  EXPECT_FALSE(header.JournalPending());
  EXPECT_EQ(bytes.size(), format::FileEnd(header));
  EXPECT_EQ(ReadInOrder(name, 0, false).size(), 50u);
  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
  EXPECT_TRUE(report.ok());
}

TEST_F(EndOfOperationRule, TableStateDroppedWithoutCloseKeepsItsChanges) {
  ASSERT_EQ(t.Op(read::kOpStream), kOk);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(Add(i), kOk);
  t.file.state.reset();  // the file object lets go of its table without CLOSE
  t.file.state_flags = 0;
  EXPECT_EQ(DataOnDisk(path), 5u);
}

}  // namespace
}  // namespace engine::write::testing
