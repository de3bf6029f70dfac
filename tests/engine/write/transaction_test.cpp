// Transactions over several files: control files and TransactionEntries,
// rollback, the id collision rule, and crashes at every write of a
// multi-file commit (all files end in the old state or all in the new one).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "engine/read/engine_lock.h"

#include "engine/format/entry_kinds.h"
#include "engine/read/codes.h"
#include "engine/write/commit.h"
#include "engine/write/fault_io.h"
#include "engine/write/transaction.h"
#include "engine/write/tree_writer.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using format::Bytes;
using format::Entry;

// Any successful stat counts as present, so a directory also passes and a stat failure of any kind
// reads as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Two table files built from one image, in the separate folders "one" and "two", so each folder
// can get its own control file and both files can be compared with the same before_ map.
class Transactions : public ::testing::Test {
 protected:
  // The folders must exist before Reset writes the files into them, and before_ is read only after
  // that first Reset.
  void SetUp() override {
    ::mkdir(dir_.File("one").c_str(), 0755);
    ::mkdir(dir_.File("two").c_str(), 0755);
    table_ = BuildTextTable(60, 120);
    a_path_ = dir_.File("one/a.rvk");
    b_path_ = dir_.File("two/b.rvk");
    Reset();
    before_ = ReadAllEntries(a_path_);
    // Each test starts without a control file name set, so the per-folder default applies until a
    // test sets one.
    ControlFileName().reset();
  }
  // Clears the control file name and the I/O factory so later tests use plain I/O. Rollback then
  // ends any transaction that a failed assertion left open.
  void TearDown() override {
    ControlFileName().reset();
    EngineFileIoFactory() = nullptr;
    Rollback();
  }
  // Rewrites whichever paths a_path_ and b_path_ hold now and deletes all three possible control
  // files, so every run starts from the old state with no commit on record.
  void Reset() {
    WriteFile(a_path_, table_.image);
    WriteFile(b_path_, table_.image);
    ::unlink(dir_.File("one/ravelock.tcf").c_str());
    ::unlink(dir_.File("two/ravelock.tcf").c_str());
    ::unlink(dir_.File("tx.tcf").c_str());
  }
  // Enrols both files, changes both (or only a), commits.
  int Run(bool change_b = true) {
    Session a(a_path_, true, read::ShareClass::kFullyShared);
    Session b(b_path_, true, read::ShareClass::kFullyShared);
    // Logout enrols the file; EnrolledFiles below counts it.
    EXPECT_EQ(Logout(a.ctx()), 0);
    EXPECT_EQ(Logout(b.ctx()), 0);
    Change(a.ctx());
    if (change_b) Change(b.ctx());
    return Commit();
  }
  void Change(read::FileContext& c) {
    Remove(c, format::DataKey(table_.table, table_.records[5]));
    Insert(c, format::MakeCounterEntry(table_.table, format::kKindData, 119, 0), 0);
  }

  TempDir dir_;
  TableFile table_;
  std::string a_path_, b_path_;
  EntryMap before_;
};

// Both files change, and they lie in different folders. The commit must therefore leave a
// TransactionEntry under key 0xFF in each file, plus one control file per folder.
TEST_F(Transactions, TwoFoldersGetAControlFileEachAndBothFilesChange) {
  // The counter entry exists already: replace it inside Change.
  Session a(a_path_, true, read::ShareClass::kFullyShared);
  Session b(b_path_, true, read::ShareClass::kFullyShared);
  ASSERT_EQ(Logout(a.ctx()), 0);
  ASSERT_EQ(Logout(b.ctx()), 0);
  // Two enrolled files before the commit and none after it show that the commit also ends the
  // transaction.
  EXPECT_EQ(EnrolledFiles(), 2u);
  for (read::FileContext* c : {&a.ctx(), &b.ctx()}) {
    Remove(*c, format::DataKey(table_.table, table_.records[5]));
    Remove(*c, format::CounterKey(table_.table, format::kKindData));
    Insert(*c, format::MakeCounterEntry(table_.table, format::kKindData, 119, 0));
  }
  // Nothing reaches the disk before COMMIT.
  EXPECT_EQ(ReadAllEntries(a_path_), before_);
  ASSERT_EQ(Commit(), 0);
  EXPECT_EQ(EnrolledFiles(), 0u);
  for (const std::string& path : {a_path_, b_path_}) {
    const EntryMap now = ReadAllEntries(path);
    EXPECT_FALSE(now.count(format::DataKey(table_.table, table_.records[5])));
    auto it = now.find(Bytes{0xFF});
    ASSERT_NE(it, now.end()) << path;
    format::TransactionValue v;
    ASSERT_TRUE(format::Ok(format::ParseTransaction(it->second, &v)));
    EXPECT_EQ(v.tcf_name, "C:\\raveLocK.TCF");
    for (const std::string& p : TreeProblems(path)) ADD_FAILURE() << path << ": " << p;
  }
  // The control files outlive the commit, but empty: an entry left in one would mean a commit
  // still in progress.
  for (const char* tcf : {"one/ravelock.tcf", "two/ravelock.tcf"}) {
    ASSERT_TRUE(Exists(dir_.File(tcf))) << tcf;
    EXPECT_TRUE(ReadAllEntries(dir_.File(tcf)).empty()) << "no commit left in progress";
  }
}

// With changes in only one enrolled file, the commit writes neither a control file nor a
// TransactionEntry, and the unchanged file b stays byte-for-byte old.
TEST_F(Transactions, OneChangedFileUsesNoControlFileAndRollbackChangesNothing) {
  Session a(a_path_, true, read::ShareClass::kFullyShared);
  Session b(b_path_, true, read::ShareClass::kFullyShared);
  ASSERT_EQ(Logout(a.ctx()), 0);
  ASSERT_EQ(Logout(b.ctx()), 0);
  Remove(a.ctx(), format::DataKey(table_.table, table_.records[1]));
  Remove(b.ctx(), format::DataKey(table_.table, table_.records[1]));
  // Rollback drops the pending removals from both files. The later FindExact shows they are gone
  // from the cached pages too, not only absent on disk.
  ASSERT_EQ(Rollback(), 0);
  EXPECT_EQ(ReadAllEntries(a_path_), before_);
  EXPECT_EQ(ReadAllEntries(b_path_), before_);
  Entry e;
  ASSERT_EQ(a.ctx().ValidateHeader(), 0);
  EXPECT_TRUE(a.ctx().FindExact(format::DataKey(table_.table, table_.records[1]), &e)) << "memory dropped too";
  a.ctx().EndOperation();

  // Rollback ended the earlier transaction, so both files are enrolled again before the one-file
  // commit.
  ASSERT_EQ(Logout(a.ctx()), 0);
  ASSERT_EQ(Logout(b.ctx()), 0);
  Remove(a.ctx(), format::DataKey(table_.table, table_.records[1]));
  ASSERT_EQ(Commit(), 0);
  EXPECT_FALSE(Exists(dir_.File("one/ravelock.tcf")));
  EXPECT_FALSE(ReadAllEntries(a_path_).count(Bytes{0xFF}));
  EXPECT_EQ(ReadAllEntries(b_path_), before_);
}

// With the clock fixed at 5000 and tx.tcf already holding a mark for id 5000, the commit must pick
// 5001.
TEST_F(Transactions, AnIdInProgressIsSkipped) {
  ControlFileName() = dir_.File("tx.tcf");
  const auto saved = TransactionClock();
  TransactionClock() = [] { return 5000u; };
  {
    // An empty file is written first so the Session can open it. The mark is then added in its own
    // write.
    WriteFile(dir_.File("tx.tcf"), {});
    Session t(dir_.File("tx.tcf"));
    ASSERT_EQ(t.Write([](read::FileContext& c) { Insert(c, format::MakeTransactionMark(5000)); }), 0);
  }
  Session a(a_path_, true, read::ShareClass::kFullyShared);
  Session b(b_path_, true, read::ShareClass::kFullyShared);
  ASSERT_EQ(Logout(a.ctx()), 0);
  ASSERT_EQ(Logout(b.ctx()), 0);
  Remove(a.ctx(), format::DataKey(table_.table, table_.records[2]));
  Remove(b.ctx(), format::DataKey(table_.table, table_.records[2]));
  ASSERT_EQ(Commit(), 0);
  TransactionClock() = saved;
  format::TransactionValue v;
  ASSERT_TRUE(format::Ok(format::ParseTransaction(ReadAllEntries(a_path_).at(Bytes{0xFF}), &v)));
  EXPECT_EQ(v.transaction_id, 5001u);
  EXPECT_EQ(v.tcf_name, dir_.File("tx.tcf"));
  // The control file ends with just the mark written above.
  EXPECT_EQ(ReadAllEntries(dir_.File("tx.tcf")).size(), 1u) << "only the old mark stays";
}

// With one control file (the TCF option, or both files in one folder) the
// commit has one point of no return: a crash anywhere leaves both files old
// or both new once each is next written.
class TransactionCrashes : public Transactions, public ::testing::WithParamInterface<bool> {};

// A true parameter sends both folders to one shared tx.tcf. A false one moves b into folder "one"
// next to a, and Reset rewrites the moved b, so both share one/ravelock.tcf.
TEST_P(TransactionCrashes, BothFilesEndOldOrBothNew) {
  const bool tcf_option = GetParam();
  if (tcf_option) {
    ControlFileName() = dir_.File("tx.tcf");
  } else {
    b_path_ = dir_.File("one/b.rvk");
    Reset();
  }
  auto change = [&](read::FileContext& c) {
    // Removing every third record plus replacing the counter changes many leaves, giving the
    // commit many writes to crash between.
    for (std::size_t i = 0; i < table_.records.size(); i += 3) Remove(c, format::DataKey(table_.table, table_.records[i]));
    Remove(c, format::CounterKey(table_.table, format::kKindData));
    Insert(c, format::MakeCounterEntry(table_.table, format::kKindData, 80, 0));
  };
  auto run = [&] {
    Session a(a_path_, true, read::ShareClass::kFullyShared);
    Session b(b_path_, true, read::ShareClass::kFullyShared);
    Logout(a.ctx());
    Logout(b.ctx());
    change(a.ctx());
    change(b.ctx());
    return Commit();
  };
  // The same id every run, so that the new states compare equal.
  const auto saved_clock = TransactionClock();
  TransactionClock() = [] { return 777u; };
  // Every context's descriptor is wrapped with the same SharedCrash, so writes are counted across
  // both files and the control file together.
  auto shared = std::make_shared<SharedCrash>();
  EngineFileIoFactory() = [&](read::FileContext& c) {
    FaultPlan plan;
    plan.shared = shared;
    return std::make_unique<FaultyFileIo>(std::make_unique<PosixFileIo>(c.fd()), plan);
  };
  // This clean run only measures: total is how many writes a full commit makes, and after is the
  // new state to compare against.
  try {
    ASSERT_EQ(run(), 0);
  } catch (const format::CorruptionError& e) {
    FAIL() << "code " << static_cast<int>(e.code());
  }
  const int total = shared->writes;
  const EntryMap after = ReadAllEntries(a_path_);
  // TransactionEntries differ by nothing but are part of the new state.
  ASSERT_EQ(ReadAllEntries(b_path_), after);
  for (int n = 0; n < total; ++n) {
    Reset();
    shared = std::make_shared<SharedCrash>();
    // n is captured by value for this plan, while shared is captured by reference so the plan
    // picks up the SharedCrash made for this iteration. lose_unflushed drops whatever was not
    // flushed before the crash.
    EngineFileIoFactory() = [&, n](read::FileContext& c) {
      FaultPlan plan;
      plan.shared = shared;
      plan.crash_after = n;
      plan.lose_unflushed = true;
      plan.seed = static_cast<std::uint32_t>(n);
      return std::make_unique<FaultyFileIo>(std::make_unique<PosixFileIo>(c.fd()), plan);
    };
    try {
      // The result is ignored: after the crash point the commit's outcome says nothing about the
      // disk.
      run();
    } catch (const format::CorruptionError&) {
      // The process is dead after the crash point: what it does then is moot.
      ASSERT_TRUE(shared->crashed) << "damage reported before the crash";
      Rollback();
    }
    // Recovery runs on plain I/O with no crash planned.
    EngineFileIoFactory() = nullptr;
    for (const std::string& path : {a_path_, b_path_}) {
      // Starting a write is the file's next write, which must finish any interrupted commit. It
      // may neither fail nor throw.
      Session s(path);
      try {
        ASSERT_EQ(StartWrite(s.ctx()), 0);
      } catch (const format::CorruptionError& e) {
        FAIL() << "recovery of " << path << " after crash at " << n << ": code " << static_cast<int>(e.code());
      }
      EndWrite(s.ctx());
      s.ctx().EndOperation();
    }
    const EntryMap a = ReadAllEntries(a_path_), b = ReadAllEntries(b_path_);
    // The check is per pair: one file old and the other new fails, even though each alone is a
    // valid state.
    const bool old_state = a == before_ && b == before_;
    const bool new_state = a == after && b == after;
    auto name = [&](const EntryMap& m) { return m == before_ ? "old" : m == after ? "new" : "neither"; };
    ASSERT_TRUE(old_state || new_state) << "crash after write " << n << " of " << total << ": " << name(a) << " "
                                        << name(b);
    for (const std::string& p : TreeProblems(a_path_)) ADD_FAILURE() << p;
  }
  TransactionClock() = saved_clock;
}

INSTANTIATE_TEST_SUITE_P(OneControlFile, TransactionCrashes, ::testing::Bool());

// Transaction frames nest on the engine lock. A fresh thread's try_lock probes whether the lock is
// still held, and the lock opens only when the last frame ends.
TEST(TransactionFrame, KeepsOtherThreadsOutUntilTheLastEnd) {
  auto other_thread_gets_in = [] {
    bool got = false;
    std::thread t([&] {
      // A successful probe unlocks at once, so the probe leaves the lock as it found it.
      got = read::EngineLock().try_lock();
      if (got) read::EngineLock().unlock();
    });
    t.join();
    return got;
  };
  ASSERT_EQ(StartTransactionFrame(), 0);
  ASSERT_EQ(StartTransactionFrame(), 0);  // nested by the owner
  EXPECT_FALSE(other_thread_gets_in());
  {
    // The recursive mutex lets the owning thread lock again while its frames hold the lock.
    std::lock_guard<std::recursive_mutex> own(read::EngineLock());  // the owner's operations pass
  }
  EXPECT_EQ(EndTransactionFrame(), 0);
  EXPECT_FALSE(other_thread_gets_in()) << "one level still open";
  EXPECT_EQ(EndTransactionFrame(), 0);
  EXPECT_TRUE(other_thread_gets_in());
  // An extra end returns 0 and leaves the lock free for other threads.
  EXPECT_EQ(EndTransactionFrame(), 0) << "an ENDTRAN without a frame does nothing";
  EXPECT_TRUE(other_thread_gets_in());
}

}  // namespace
}  // namespace engine::write
