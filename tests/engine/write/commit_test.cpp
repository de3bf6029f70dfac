// The commit protocol under faults: a crash after any write (with or without
// the loss of unflushed writes), failed and short writes and failed flushes
// at every point, crashes during recovery, and reading a pending journal in
// place. Reopening always gives exactly the old or the new state, and the
// new one exactly when the commit reached its activation.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/format/block_map.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/header.h"
#include "engine/format/journal.h"
#include "engine/read/codes.h"
#include "engine/write/commit.h"
#include "engine/write/fault_io.h"
#include "engine/write/tree_writer.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using format::Bytes;
using format::Entry;

// Every record image in these tests is 180 bytes long, both those built by the fixture and those
// Change adds.
constexpr std::uint16_t kLength = 180;

// One commit that overwrites pages inside the file and adds new ones.
void Change(read::FileContext& c, const TableFile& table) {
  // count starts at the record count and drops by one per removed record. For 300 records, indices
  // 0, 7, …, 294 go, 43 in all, leaving 257 and a new counter of 317.
  std::uint32_t count = static_cast<std::uint32_t>(table.records.size());
  for (std::size_t i = 0; i < table.records.size(); i += 7, --count)
    Remove(c, format::DataKey(table.table, table.records[i]));
  // The counter entry is replaced by removing its key first and then inserting the new entry, the
  // same remove-then-insert used for the rewritten records in SetUp.
  Remove(c, format::CounterKey(table.table, format::kKindData));
  Insert(c, format::MakeCounterEntry(table.table, format::kKindData, count + 60, 0));
  // Sixty new data entries numbered 50000 to 50059, each with its own image.
  for (std::uint32_t r = 0; r < 60; ++r) {
    Entry e;
    ASSERT_TRUE(format::Ok(format::MakeDataEntry(table.table, 50000 + r, MakeImage(kLength, 900 + r), &e)));
    Insert(c, e);
  }
}

struct Outcome {
  int result = 0;
  int writes = 0;      // writes of the whole commit
  int activation = 0;  // index of the activation write
  int flushes = 0;
};

Outcome RunChange(const std::string& path, const TableFile& table, FaultPlan plan) {
  Session s(path);
  read::FileContext& c = s.ctx();
  // The raw pointer is kept before ownership moves into the write state, so the fault counters can
  // be read after the commit; it stays valid while the session lives.
  auto io = std::make_unique<FaultyFileIo>(std::make_unique<PosixFileIo>(c.fd()), plan);
  FaultyFileIo* faults = io.get();
  WriteStateOf(c).set_io(std::move(io));
  Outcome out;
  out.result = StartWrite(c);
  if (out.result == 0) {
    Change(c, table);
    out.result = PrepareCommit(c);
    // Counted right after PrepareCommit, whose writes end with the activation header, so this is
    // the activation's write number.
    out.activation = faults->writes();
    // ApplyCommit runs only after a successful prepare; EndWrite and EndOperation below run in
    // every case, failures included.
    if (out.result == 0) ApplyCommit(c);
  }
  EndWrite(c);
  c.EndOperation();
  out.writes = faults->writes();
  out.flushes = faults->flushes();
  return out;
}

// Opens the file as the next writer would (recovering a pending journal).
int Recover(const std::string& path, FaultPlan plan = {}) {
  Session s(path);
  read::FileContext& c = s.ctx();
  WriteStateOf(c).set_io(std::make_unique<FaultyFileIo>(std::make_unique<PosixFileIo>(c.fd()), plan));
  // StartWrite is where a pending journal is recovered; its code is the result, and the session is
  // ended either way.
  const int r = StartWrite(c);
  EndWrite(c);
  c.EndOperation();
  return r;
}

class CommitFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = BuildTextTable(kLength, 300);
    base_ = dir_.File("base.rvk");
    work_ = dir_.File("work.rvk");
    // The base has had a commit already, so stale journal images lie past
    // its end where the next journal goes: a lost write there uncovers them.
    WriteFile(base_, table_.image);
    {
      Session s(base_);
      ASSERT_EQ(s.Write([&](read::FileContext& c) {
        // Every fifth record from index 3 gets a new image in one commit.
        for (std::size_t i = 3; i < table_.records.size(); i += 5) {
          Entry e;
          ASSERT_TRUE(format::Ok(format::MakeDataEntry(table_.table, table_.records[i], MakeImage(kLength, 77 + i), &e)));
          Remove(c, e.key());
          Insert(c, e);
        }
      }), 0);
    }
    // Every later run starts from this committed image, not from the fixture's original one.
    table_.image = ReadFile(base_);
    before_ = ReadAllEntries(base_);
    WriteFile(work_, table_.image);
    // A fault-free run fixes the write, activation and flush counts that bound the fault loops in
    // every test.
    clean_ = RunChange(work_, table_, {});
    ASSERT_EQ(clean_.result, 0);
    after_ = ReadAllEntries(work_);
    ASSERT_NE(before_, after_);
    // New pages at their home, the journal (pages and header image, one
    // write), the activation header.
    ASSERT_GE(clean_.activation, 3);
  }

  // The state on disk after recovery: "before", "after" or a description.
  std::string StateAfterRecovery() {
    // Failures are returned as text, so every comparison is between state names and a mismatch
    // shows what was found.
    if (int r = Recover(work_); r != 0) return "recovery failed with " + std::to_string(r);
    const auto problems = TreeProblems(work_);
    if (!problems.empty()) return "damaged: " + problems.front();
    const EntryMap now = ReadAllEntries(work_);
    if (now == before_) return "before";
    if (now == after_) return "after";
    return "neither state";
  }

  TempDir dir_;
  TableFile table_;
  std::string base_, work_;
  EntryMap before_, after_;
  Outcome clean_;
};

TEST_F(CommitFaults, CrashAfterAnyWriteLeavesTheOldOrTheNewState) {
  ASSERT_EQ(clean_.flushes, 4) << "two flushes in phase 1, two in the journal reset";
  // Every crash point is tried and counted; failures are collected rather
  // than stopping the run, so a long run reports how many points failed.
  int tried = 0;
  std::vector<std::string> failures;
  auto record = [&](bool ok, const std::string& what) {
    ++tried;
    if (!ok) failures.push_back(what);
  };
  // With lose 0, unflushed writes are kept; every later pass loses them, each with its own seeds.
  for (int lose = 0; lose < 2 + 4 * Scale(); ++lose) {
    // n runs from 0, a crash before any write, to clean_.writes, a crash after the last one.
    for (int n = 0; n <= clean_.writes; ++n) {
      WriteFile(work_, table_.image);
      FaultPlan plan;
      plan.crash_after = n;
      plan.lose_unflushed = lose > 0;
      plan.seed = static_cast<std::uint32_t>(n * 31 + lose);
      RunChange(work_, table_, plan);
      // The new state is expected exactly from the activation write on: with activation at write
      // 3, a crash after write 2 gives before and a crash after write 3 gives after.
      const std::string expected = n >= clean_.activation ? "after" : "before";
      const std::string state = StateAfterRecovery();
      record(state == expected, "crash after write " + std::to_string(n) + ", lose " + std::to_string(lose) + ": " +
                                    state + ", expected " + expected);
    }
    // A crash at a flush: the writes since the last flush may be lost. At the
    // flush that makes the activation durable either state is right.
    for (int f = 1; f <= clean_.flushes; ++f) {
      for (std::uint32_t seed = 0; seed < 4 * static_cast<std::uint32_t>(Scale()); ++seed) {
        WriteFile(work_, table_.image);
        FaultPlan plan;
        plan.crash_at_flush = f;
        plan.lose_unflushed = true;
        plan.seed = seed * 17 + static_cast<std::uint32_t>(f) + static_cast<std::uint32_t>(lose) * 1000;
        RunChange(work_, table_, plan);
        const std::string state = StateAfterRecovery();
        // Flush 1 must leave the old state, flush 2 may leave either, and flushes 3 and 4 must
        // leave the new one.
        const bool ok = f == 2 ? (state == "before" || state == "after") : state == (f < 2 ? "before" : "after");
        record(ok, "crash at flush " + std::to_string(f) + ", seed " + std::to_string(seed) + ": " + state);
      }
    }
  }
  std::printf("crash points: %d tried, %zu failed\n", tried, failures.size());
  // At most ten failures are reported one by one; the summary line and the final check cover the
  // rest.
  for (std::size_t i = 0; i < failures.size() && i < 10; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty());
}

TEST_F(CommitFaults, CrashDuringRecoveryStillRollsForward) {
  // Each crash lies at or after the activation, so the file holds a pending journal; every third
  // such point is tried.
  for (int n = clean_.activation; n < clean_.writes; n += 3) {
    WriteFile(work_, table_.image);
    FaultPlan crash;
    crash.crash_after = n;
    RunChange(work_, table_, crash);
    // The recovery itself is crashed again and again, at every second write and losing unflushed
    // writes, before one clean recovery must still reach the new state.
    for (int m = 0; m < 40 * Scale(); m += 2) {
      FaultPlan again;
      again.crash_after = m;
      again.lose_unflushed = true;
      again.seed = static_cast<std::uint32_t>(m);
      Recover(work_, again);
    }
    ASSERT_EQ(StateAfterRecovery(), "after") << "commit crashed after write " << n;
  }
}

TEST_F(CommitFaults, ReportedFailuresLeaveTheOldStateAndSuccessTheNew) {
  struct Case {
    const char* what;
    FaultPlan plan;
  };
  std::vector<Case> cases;
  for (int i = 1; i <= clean_.writes; ++i) {
    FaultPlan fail;
    fail.fail_write = i;
    cases.push_back({"failed write", fail});
    FaultPlan cut;
    cut.short_write = i;
    cases.push_back({"short write", cut});
  }
  for (int i = 1; i <= clean_.flushes; ++i) {
    FaultPlan flush;
    flush.fail_flush = i;
    cases.push_back({"failed flush", flush});
  }
  for (const Case& k : cases) {
    WriteFile(work_, table_.image);
    const Outcome o = RunChange(work_, table_, k.plan);
    // A fault at or before the activation write, or at one of the first two flushes, must be
    // reported; later faults still report success. Failing the activation write itself, for
    // example, must be reported.
    const bool before_activation = k.plan.fail_write ? k.plan.fail_write <= clean_.activation
                                   : k.plan.short_write ? k.plan.short_write <= clean_.activation
                                                        : k.plan.fail_flush <= 2;
    EXPECT_EQ(o.result != 0, before_activation) << k.what << " " << k.plan.fail_write << k.plan.short_write
                                                << k.plan.fail_flush;
    if (o.result != 0) {
      // Every reported failure carries code 5.
      EXPECT_EQ(o.result, 5);
    }
    // Whatever the report says, recovery must agree with it.
    ASSERT_EQ(StateAfterRecovery(), o.result == 0 ? "after" : "before")
        << k.what << " at " << k.plan.fail_write << k.plan.short_write << k.plan.fail_flush;
  }
}

TEST_F(CommitFaults, AFailedCommitLeavesTheContextUsable) {
  WriteFile(work_, table_.image);
  Session s(work_);
  read::FileContext& c = s.ctx();
  FaultPlan plan;
  // The second write fails, before the activation (at least write 3), so the commit is reported
  // failed.
  plan.fail_write = 2;
  WriteStateOf(c).set_io(std::make_unique<FaultyFileIo>(std::make_unique<PosixFileIo>(c.fd()), plan));
  EXPECT_EQ(s.Write([&](read::FileContext& c) { Change(c, table_); }), 5);
  // The changes are gone from memory too; the same context then commits.
  Entry e;
  EXPECT_FALSE(c.FindExact(format::DataKey(table_.table, 50000), &e));
  // The failed operation is ended before the next Write on the same session.
  c.EndOperation();
  EXPECT_EQ(s.Write([&](read::FileContext& c) { Change(c, table_); }), 0);
  // The retry reaches exactly the state of the clean run.
  EXPECT_EQ(ReadAllEntries(work_), after_);
  EXPECT_TRUE(TreeProblems(work_).empty());
}

TEST_F(CommitFaults, APendingJournalIsReadInPlaceWithoutWriting) {
  WriteFile(work_, table_.image);
  FaultPlan plan;
  // Crashing right after the activation write leaves a header that points at a pending journal.
  plan.crash_after = clean_.activation;
  RunChange(work_, table_, plan);
  const Bytes pending = ReadFile(work_);
  format::FileHeader h;
  ASSERT_EQ(format::DecodeHeader(pending, &h), format::HeaderResult::kOk);
  ASSERT_TRUE(h.JournalPending());
  EXPECT_EQ(ReadAllEntries(work_), after_) << "a reader sees the new state through the journal";
  EXPECT_EQ(ReadFile(work_), pending) << "and writes nothing";
  EXPECT_EQ(StateAfterRecovery(), "after");
  ASSERT_EQ(format::DecodeHeader(ReadFile(work_), &h), format::HeaderResult::kOk);
  // Recovery has applied the journal and cleared the pending mark.
  EXPECT_FALSE(h.JournalPending());
}

// One journal rule: a reader mapping a pending journal in place and the
// next writer's recovery judge every damaged journal alike (both take the
// new state only from a sound journal), and neither fails on one.
TEST_F(CommitFaults, ReaderAndRecoveryJudgeEveryDamagedJournalAlike) {
  WriteFile(work_, table_.image);
  FaultPlan plan;
  plan.crash_after = clean_.activation;
  RunChange(work_, table_, plan);
  const Bytes pending = ReadFile(work_);
  format::FileHeader h;
  ASSERT_EQ(format::DecodeHeader(pending, &h), format::HeaderResult::kOk);
  std::vector<format::JournalImage> images;
  // The journal bytes run from journal_start to journal_end; the parse must succeed on the
  // undamaged file.
  ASSERT_EQ(format::ParseJournal(h, pending.size(), format::ByteView(pending).subspan(h.journal_start, h.journal_end - h.journal_start), &images), format::InternalCode::kOk);
  ASSERT_GE(images.size(), 2u);
  const std::size_t page = images.front().file_offset;  // a page image (the header image comes last)
  const std::size_t header = images.back().file_offset;
  ASSERT_NE(images.front().home_offset, 0u);
  // A home offset of 0 marks the header image; the page image has a nonzero home.
  ASSERT_EQ(images.back().home_offset, 0u);

  struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
    const char* state;  // what both must see
  };
  // Writes a little-endian 32-bit value at a byte offset of the copy.
  auto u32 = [](Bytes& b, std::size_t at, std::uint32_t v) { format::StoreU32Le(b.data() + at, v); };
  // Each case edits its own copy of the pending file; every damage except the sound one must leave
  // the old state for both reader and recovery.
  const Damage damages[] = {
      {"sound", [](Bytes&) {}, "after"},
      {"end past the file", [&](Bytes& b) { u32(b, 10, h.journal_end + 256); }, "before"},
      {"bounds inverted", [&](Bytes& b) { u32(b, 6, h.journal_end + 256); }, "before"},
      {"start off a unit", [&](Bytes& b) { u32(b, 6, h.journal_start + 64); }, "before"},
      {"image smaller than a page header", [&](Bytes& b) { format::StoreU16Le(b.data() + page + 4, 5); }, "before"},
      {"image larger than a page", [&](Bytes& b) { format::StoreU16Le(b.data() + page + 4, 15105); }, "before"},
      {"home offset off a page", [&](Bytes& b) { u32(b, page, images.front().home_offset + 1); }, "before"},
      {"home offset inside the header", [&](Bytes& b) { u32(b, page, 256); }, "before"},
      {"header image not a header", [&](Bytes& b) { b[header + 14] ^= 0xFF; }, "before"},
      {"header image with inverted blocks", [&](Bytes& b) { u32(b, header + 32 + 4, 0xFFFFFF); }, "before"},
      {"no header image", [&](Bytes& b) { u32(b, 10, static_cast<std::uint32_t>(header)); }, "before"},
      {"header image cut", [&](Bytes& b) { u32(b, 10, h.journal_end - 256); }, "before"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each damage starts from the untouched pending bytes, since the recovery below rewrites the
    // file.
    Bytes damaged = pending;
    d.apply(damaged);
    WriteFile(work_, damaged);
    std::string reader;
    try {
      const EntryMap seen = ReadAllEntries(work_);
      reader = seen == after_ ? "after" : seen == before_ ? "before" : "neither state";
    } catch (const format::CorruptionError& e) {
      // A thrown CorruptionError is recorded as damage with its code, which never equals an
      // expected state, so a reader that throws here fails the check.
      reader = "damage " + std::to_string(static_cast<int>(e.code()));
    }
    EXPECT_EQ(ReadFile(work_), damaged) << "a reader writes nothing";
    EXPECT_EQ(reader, d.state);
    // Recovery runs on the same damaged bytes and must reach the same state as the reader.
    EXPECT_EQ(StateAfterRecovery(), d.state);
  }
}

TEST(Commit, ZeroLengthFileCrashInItsFirstCommitStaysATableFile) {
  TempDir dir;
  const std::string path = dir.File("new.rvk");
  auto first = [](read::FileContext& c) {
    for (std::uint32_t i = 1; i <= 300; ++i) {
      // Each entry is 60 bytes of spaces with i stored big-endian in its first four bytes.
      Bytes b(60, 0x20);
      format::StoreU32Be(b.data(), i);
      Insert(c, Entry(b, 4));
    }
  };
  // The file starts empty, so this first commit has to lay out the whole file.
  WriteFile(path, {});
  {
    Session s(path);
    ASSERT_EQ(s.Write(first), 0);
  }
  const EntryMap after = ReadAllEntries(path);
  const Bytes done = ReadFile(path);
  // An unenciphered header shows these four bytes in plain text; the enciphered test checks that
  // they do not appear.
  EXPECT_EQ(std::string(done.begin() + 14, done.begin() + 18), "rAvL");
  // Thirty crash points, each from an empty file and losing unflushed writes; recovery must
  // succeed and give either nothing or all 300 entries.
  for (int n = 0; n < 30; ++n) {
    WriteFile(path, {});
    {
      Session s(path);
      FaultPlan plan;
      plan.crash_after = n;
      plan.lose_unflushed = true;
      plan.seed = static_cast<std::uint32_t>(n);
      WriteStateOf(s.ctx()).set_io(
          std::make_unique<FaultyFileIo>(std::make_unique<PosixFileIo>(s.ctx().fd()), plan));
      s.Write(first);
    }
    ASSERT_EQ(Recover(path), 0) << n;
    const EntryMap now = ReadAllEntries(path);
    EXPECT_TRUE(now.empty() || now == after) << "crash after write " << n;
  }
}

}  // namespace
}  // namespace engine::write

namespace engine::write {
namespace {

TEST(Commit, EncipheredFileCommitsAndRecovers) {
  TempDir dir;
  const std::string path = dir.File("secret.rvk");
  const std::string password = "Owner1";
  const TableFile table = BuildTextTable(kLength, 200, 5, password);
  WriteFile(path, table.image);
  const EntryMap before = ReadAllEntries(path, password);
  EntryMap after;
  // The run with crash -1 supplies the new state; the others crash after writes 2, 5, 8, 11 and
  // 14.
  for (int crash = -1; crash < 16; crash += 3) {
    WriteFile(path, table.image);
    {
      Session s(path, true, read::ShareClass::kExclusive, password);
      FaultPlan plan;
      plan.crash_after = crash;
      WriteStateOf(s.ctx()).set_io(std::make_unique<FaultyFileIo>(std::make_unique<PosixFileIo>(s.ctx().fd()), plan));
      s.Write([&](read::FileContext& c) { Change(c, table); });
    }
    {
      Session s(path, true, read::ShareClass::kExclusive, password);
      ASSERT_EQ(StartWrite(s.ctx()), 0);
      EndWrite(s.ctx());
      s.ctx().EndOperation();
    }
    const EntryMap now = ReadAllEntries(path, password);
    if (crash < 0) {
      after = now;
      // Change removes every seventh record from index 0, so the first record is gone in the new
      // state.
      EXPECT_FALSE(now.count(format::DataKey(table.table, table.records[0])));
      // Reading with another password throws rather than returning entries.
      EXPECT_THROW(ReadAllEntries(path, "wrong"), std::runtime_error) << "another key cannot read it";
    }
    EXPECT_TRUE(now == before || now == after) << "crash after write " << crash;
    const Bytes raw = ReadFile(path);
    // Whatever point the commit crashed at, the four bytes that read rAvL in a plain header stay
    // hidden.
    EXPECT_NE(std::string(raw.begin() + 14, raw.begin() + 18), "rAvL") << "the header stays enciphered";
  }
  // The new state must differ from the old, which also shows that the run with crash -1 set it.
  EXPECT_NE(before, after);
}

}  // namespace
}  // namespace engine::write
