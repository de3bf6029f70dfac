// Locks between handles of one file (each Session opens its own file
// description, so they conflict like two processes): table and record
// locks with their shared count, LOCKfilesec's timed retries, reader bytes,
// a commit waiting for readers, foreign changes seen through ChangeCounter.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/format/entry_kinds.h"
#include "engine/read/codes.h"
#include "engine/read/table_state.h"
#include "engine/write/commit.h"
#include "engine/write/file_locks.h"
#include "engine/write/lock_ops.h"
#include "engine/write/transaction.h"
#include "engine/write/tree_writer.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using format::Bytes;
using format::Entry;
using read::ShareClass;

class Locks : public ::testing::Test {
 protected:
  Locks() : path_(dir_.File("l.rvk")) {
    table_ = BuildTextTable(40, 50);
    WriteFile(path_, table_.image);
    a_ = std::make_unique<Session>(path_, true, ShareClass::kFullyShared);
    b_ = std::make_unique<Session>(path_, true, ShareClass::kFullyShared);
  }
  FileWriteState& A() { return WriteStateOf(a_->ctx()); }
  FileWriteState& B() { return WriteStateOf(b_->ctx()); }

  TempDir dir_;
  std::string path_;
  TableFile table_;
  std::unique_ptr<Session> a_, b_;
};

TEST_F(Locks, TableAndRecordLocksShareOneCountPerFile) {
  EXPECT_EQ(LockTable(A(), 3), 0);
  EXPECT_NE(B().TakeNumberLock(3), 0) << "a table lock and a record lock of the same number are one byte";
  EXPECT_EQ(B().TakeNumberLock(4), 0);
  B().ReleaseNumberLock(4);
  // LOCKfile twice and UNLOCK once leaves the table locked.
  EXPECT_EQ(LockTable(A(), 3), 0);
  EXPECT_EQ(UnlockTable(A(), 3), 0);
  EXPECT_NE(B().TakeNumberLock(3), 0);
  EXPECT_EQ(UnlockTable(A(), 3), 0);
  EXPECT_EQ(B().TakeNumberLock(3), 0);
  EXPECT_NE(A().LockRecord(3), 0) << "now A's hold of record 3 fails";
  B().UnlockRecord(3);
  EXPECT_EQ(A().LockRecord(3), 0);
}

TEST_F(Locks, LocksBelongToTheOpenFileNotTheProcess) {
  ASSERT_EQ(LockTable(A(), 7), 0);
  // Another descriptor of the same file, opened and closed in this process:
  // process-owned locks would vanish here; these stay.
  const int fd = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_NE(B().TakeNumberLock(7), 0);
}

TEST_F(Locks, TimedTableLockGivesUpAfterItsSeconds) {
  std::int64_t now = 0;
  int waits = 0;
  std::vector<std::string> trace;
  const read::HundredthsClock saved_clock = read::EngineClock();
  const auto saved_sleep = EngineSleep();
  read::EngineClock() = [&] { return now; };
  EngineSleep() = [&](int ms) {
    now += ms / 10;
    if (ms >= 1000) ++waits;
  };
  EngineLockTrace() = [&](const std::string& line) { trace.push_back(line); };
  ASSERT_EQ(LockTable(A(), 9), 0);
  EXPECT_EQ(LockTableSeconds(B(), 9, 2), read::kErrFileLocked);
  EXPECT_EQ(waits, 2);
  EXPECT_GE(now, 200);
  EXPECT_LT(now, 210);
  EXPECT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().rfind("Locking failed with error ", 0), 0u);
  UnlockTable(A(), 9);
  EXPECT_EQ(LockTableSeconds(B(), 9, 2), 0);
  read::EngineClock() = saved_clock;
  EngineSleep() = saved_sleep;
  EngineLockTrace() = nullptr;
}

TEST_F(Locks, ReadersOfOneFileTakeDifferentBytes) {
  B().reader_byte = A().reader_byte;  // a collision
  ASSERT_EQ(a_->ctx().ValidateHeader(), 0);
  ASSERT_EQ(b_->ctx().ValidateHeader(), 0);
  EXPECT_NE(A().reader_byte, B().reader_byte) << "the second reader moved on";
  a_->ctx().EndOperation();
  b_->ctx().EndOperation();
}

TEST_F(Locks, ACommitWaitsForReadersAndTheyThenSeeTheChange) {
  const Bytes key = format::DataKey(table_.table, table_.records[0]);
  Entry e;
  ASSERT_EQ(a_->ctx().ValidateHeader(), 0);
  ASSERT_TRUE(a_->ctx().FindExact(key, &e));  // A is inside a read: it holds a reader byte
  std::atomic<bool> done{false};
  std::thread writer([&] {
    EXPECT_EQ(b_->Write([&](read::FileContext& c) { Remove(c, key); }), 0);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(done) << "the commit waits while a reader is inside an operation";
  a_->ctx().EndOperation();
  writer.join();
  EXPECT_TRUE(done);
  // A's next operation reads the header, sees the counter moved on and drops
  // its cached pages.
  ASSERT_EQ(a_->ctx().ValidateHeader(), 0);
  EXPECT_FALSE(a_->ctx().FindExact(key, &e));
  a_->ctx().EndOperation();
}

TEST_F(Locks, AHandleOpenedForReadingTakesItsReaderByteAndWritersWaitForIt) {
  // A write lock on a read-only descriptor is refused by POSIX; the reader
  // must neither spin on it nor go without a lock the writer respects.
  Session reader(path_, false, ShareClass::kFullyShared);
  const Bytes key = format::DataKey(table_.table, table_.records[0]);
  Entry e;
  ASSERT_EQ(reader.ctx().ValidateHeader(), 0);
  ASSERT_TRUE(reader.ctx().FindExact(key, &e));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    EXPECT_EQ(b_->Write([&](read::FileContext& c) { Remove(c, key); }), 0);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(done) << "the commit waits for the read-only reader";
  reader.ctx().EndOperation();
  writer.join();
  ASSERT_EQ(reader.ctx().ValidateHeader(), 0);
  EXPECT_FALSE(reader.ctx().FindExact(key, &e));
  reader.ctx().EndOperation();
}

TEST_F(Locks, WritersOfOneFileAreSerialised) {
  ASSERT_EQ(StartWrite(a_->ctx()), 0);  // A holds the header writer lock until its operation ends
  std::atomic<bool> started{false};
  std::thread other([&] {
    EXPECT_EQ(StartWrite(b_->ctx()), 0);
    started = true;
    EndWrite(b_->ctx());
    b_->ctx().EndOperation();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(started);
  EndWrite(a_->ctx());
  a_->ctx().EndOperation();
  other.join();
  EXPECT_TRUE(started);
}

TEST_F(Locks, ATransactionKeepsOtherWritersOutUntilItEnds) {
  ASSERT_EQ(a_->ctx().ValidateHeader(), 0);  // A reads first: it holds a reader byte
  ASSERT_EQ(Logout(a_->ctx()), 0);           // then enters the transaction
  a_->ctx().EndOperation();                  // the operation ends; the writer lock stays
  std::atomic<bool> started{false};
  std::thread other([&] {
    EXPECT_EQ(StartWrite(b_->ctx()), 0);
    started = true;
    EndWrite(b_->ctx());
    b_->ctx().EndOperation();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(started) << "B waits for the header writer lock of A's transaction";
  EXPECT_EQ(Rollback(), 0);
  other.join();
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace engine::write
