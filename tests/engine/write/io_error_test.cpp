// Injected I/O errors under whole operations: a full disk, an I/O error, a
// short write or a failed flush before the commit's activation fails the
// operation with the operating system's code (5 for a short write) and
// leaves the file as it was: readable, structurally sound, the record
// absent, and the next operation on it succeeds. An error after the
// activation is not reported: the change is complete on disk.
#include <gtest/gtest.h>

#include <cerrno>

#include "engine/entry/entry.h"
#include "engine/read/codes.h"
#include "engine/read/file_check.h"
#include "engine/write/fault_io.h"
#include "engine/write/write_state.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write::testing {
namespace {

struct IoErrorCase {
  const char* what;
  FaultPlan plan;
  int expected;  // the operation's result
};

FaultPlan FailWrite(int n, int error) {
  FaultPlan p;
  p.fail_write = n;
  p.fail_write_error = error;
  return p;
}
FaultPlan ShortWrite(int n) {
  FaultPlan p;
  p.short_write = n;
  return p;
}
FaultPlan FailFlush(int n) {
  FaultPlan p;
  p.fail_flush = n;
  return p;
}

TEST(IoErrors, FailTheOperationWithTheirCodeAndLeaveTheFileAsItWas) {
  // Writes of one ADD: journal images, header image, activation header,
  // then the pages at home and the journal reset. Flushes 1 and 2 belong to
  // phase 1 (before and after the activation), 3 and 4 to the reset.
  const IoErrorCase cases[] = {
      {"disk full on the first write", FailWrite(1, ENOSPC), ENOSPC},
      {"disk full on the second write", FailWrite(2, ENOSPC), ENOSPC},
      {"I/O error on the first write", FailWrite(1, EIO), EIO},
      {"I/O error on the second write", FailWrite(2, EIO), EIO},
      {"short first write", ShortWrite(1), read::kErrAccessDenied},
      {"short second write", ShortWrite(2), read::kErrAccessDenied},
      {"failed flush before the activation", FailFlush(1), read::kErrAccessDenied},
      {"failed flush of the activation", FailFlush(2), read::kErrAccessDenied},
      {"failed flush in the journal reset", FailFlush(3), 0},
      {"failed last flush", FailFlush(4), 0},
  };
  for (const IoErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("items.rvk");
    const std::string name = path + "\\!ITEMS";
    {
      ItemsTable t(name, false);
      ASSERT_EQ(t.Op(read::kOpCreate), 0);
      ASSERT_EQ(t.Open(), 0);
      for (int i = 1; i <= 40; ++i) {
        t.Set(i, "item" + std::to_string(i));
        ASSERT_EQ(t.Op(read::kOpAdd), 0);
      }
    }
    {
      ItemsTable t(name, false);
      const FaultPlan plan = c.plan;
      EngineFileIoFactory() = [plan](read::FileContext& ctx) {
        return std::make_unique<FaultyFileIo>(std::make_unique<PosixFileIo>(ctx.fd()), plan);
      };
      ASSERT_EQ(t.Open(), 0);
      t.Set(500, "new");
      EXPECT_EQ(t.Op(read::kOpAdd), c.expected);
    }
    // Reopened with plain I/O: sound, and the record there exactly when the
    // operation reported success.
    read::CheckReport report;
    ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
    EXPECT_TRUE(report.ok()) << report.problems.front();
    const std::vector<Row> rows = ReadInOrder(name, 0, false);
    EXPECT_EQ(rows.size(), c.expected == 0 ? 41u : 40u);
    EXPECT_EQ(!rows.empty() && rows.back().id == 500, c.expected == 0);
    ItemsTable t(name, false);
    ASSERT_EQ(t.Open(), 0);
    t.Set(501, "later");
    EXPECT_EQ(t.Op(read::kOpAdd), 0) << "the file takes changes again";
  }
}

// A build whose commit fails leaves the file at its last committed state:
// sound, every record there, both keys still incomplete (none of the build's
// entries on disk); a later build with sound I/O completes both keys.
TEST(IoErrors, AFailedBuildLeavesTheKeysIncompleteAndALaterBuildCompletesThem) {
  const IoErrorCase cases[] = {
      {"disk full on the first write", FailWrite(1, ENOSPC), ENOSPC},
      {"I/O error on the third write", FailWrite(3, EIO), EIO},
      {"short second write", ShortWrite(2), read::kErrAccessDenied},
      {"failed flush before the activation", FailFlush(1), read::kErrAccessDenied},
  };
  for (const IoErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("items.rvk");
    const std::string name = path + "\\!ITEMS";
    constexpr int kRecords = 700;
    {
      ItemsTable t(name, false);
      ASSERT_EQ(t.Op(read::kOpCreate), 0);
      ASSERT_EQ(t.Open(), 0);
      for (int i = 0; i < kRecords; ++i) {
        t.Set((i * 37) % kRecords, "n" + std::to_string(i % 11));
        ASSERT_EQ(t.Op(read::kOpAppend), 0);
      }
    }
    {
      ItemsTable t(name, false);
      const FaultPlan plan = c.plan;
      EngineFileIoFactory() = [plan](read::FileContext& ctx) {
        return std::make_unique<FaultyFileIo>(std::make_unique<PosixFileIo>(ctx.fd()), plan);
      };
      ASSERT_EQ(t.Open(), 0);
      EXPECT_EQ(t.Op(read::kOpBuildFile), c.expected);
    }
    read::CheckReport report;
    ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
    EXPECT_TRUE(report.ok()) << report.problems.front();
    EXPECT_TRUE(ReadInOrder(name, 0, false).empty());
    EXPECT_TRUE(ReadInOrder(name, 1, false).empty());
    ItemsTable t(name, false);
    ASSERT_EQ(t.Open(), 0);
    EXPECT_EQ(entry::Operation(read::kOpRecordsFile, t.file), kRecords);
    ASSERT_EQ(t.Op(read::kOpBuildFile), 0);
    t.Close();
    const std::vector<Row> rows = ReadInOrder(name, 0, false);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)].id, i);
    EXPECT_EQ(ReadInOrder(name, 1, false).size(), static_cast<std::size_t>(kRecords));
  }
}

}  // namespace
}  // namespace engine::write::testing
