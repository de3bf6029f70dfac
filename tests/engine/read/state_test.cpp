// The hold wait, GETSTATE / RESTORESTATE, and the choose-file entry.
#include <gtest/gtest.h>

#include "engine/format/collation.h"
#include "engine/read/choose_file.h"
#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/saved_state.h"
#include "engine/read/table_reader.h"
#include "engine/read/table_state.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;

// Record locks of "another process": the listed record is refused.
class RefusingLocks : public FileLocks {
 public:
  // Refuses only the one record number with kErrHeld and counts every unlock in *unlocks, which
  // the caller owns and must keep alive.
  explicit RefusingLocks(std::uint32_t refused, int* unlocks) : refused_(refused), unlocks_(unlocks) {}
  int LockRecord(std::uint32_t record) override { return record == refused_ ? kErrHeld : kOk; }
  void UnlockRecord(std::uint32_t) override { ++*unlocks_; }

 private:
  std::uint32_t refused_;
  int* unlocks_;
};

// Replaces the engine clock for its own lifetime and restores the saved one when destroyed; each
// look at the clock advances now_, counted in hundredths.
class FakeClock {
 public:
  FakeClock() : saved_(EngineClock()) {
    EngineClock() = [this] { return now_ += 10; };  // a tenth of a second per look
  }
  ~FakeClock() { EngineClock() = saved_; }
  std::int64_t now_ = 0;

 private:
  HundredthsClock saved_;
};

TEST(HoldWait, GivesUpAfterTheLimitAndKeepsThePosition) {
  TempDir dir;
  const CustomerFile f = MakeCustomerFile(dir, "c.rvk", 5);
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(f.path + "\\!CUSTOMER"), 0);
  int unlocks = 0;
  // record_numbers[1] is the second record, custno 20, the one Next reaches after First.
  r.file().state->file->set_locks(std::make_unique<RefusingLocks>(f.record_numbers[1], &unlocks));
  FakeClock clock;
  ASSERT_EQ(r.First(), 0);
  OperationArgs hold;
  hold.number = 2;
  ReadOperation(kOpHoldFileSec, r.file(), hold);
  EXPECT_TRUE(r.file().state_flags & kStateHoldRequested);
  EXPECT_EQ(r.Next(), kErrHeld);
  // Two seconds are 200 hundredths; the upper bound of 260 allows up to six extra looks at 10
  // each.
  EXPECT_GE(clock.now_, 200) << "waited the two seconds";
  EXPECT_LE(clock.now_, 260);
  EXPECT_FALSE(r.file().state_flags & kStateHoldRequested) << "the request ends with the wait";
  EXPECT_TRUE(r.file().state_flags & kStatePositioned) << "43 keeps the sequence";
  // The failed read did not advance the sequence, so this Next reads the refused record itself,
  // custno 20.
  EXPECT_EQ(r.Next(), 0) << "without a hold the record reads";
  EXPECT_EQ(r.Field("CUS:CUSTNO").text, "20");
  // A granted hold marks the record held; the next read releases it.
  ReadOperation(kOpHoldFile, r.file());
  ASSERT_EQ(r.Next(), 0);
  EXPECT_TRUE(r.file().state_flags & kStateHeld);
  ASSERT_EQ(r.Next(), 0);
  // Exactly one unlock: the held record is released when the next read moves on.
  EXPECT_EQ(unlocks, 1);
  EXPECT_FALSE(r.file().state_flags & kStateHeld);
}

TEST(SavedState, RestoresBuffersAndThePlaceInTheSequence) {
  TempDir dir;
  const CustomerFile f = MakeCustomerFile(dir, "c.rvk", 20, {}, /*memos=*/true);
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(f.path + "\\!CUSTOMER"), 0);
  r.SetOrder(1);
  ASSERT_EQ(r.First(), 0);
  ASSERT_EQ(r.Next(), 0);
  const std::string name = r.Field("CUS:NAME").text;
  const format::Bytes memo = r.Memo(0);
  OperationArgs get;
  get.number = 1;
  ReadOperation(kOpGetState, r.file(), get);
  ASSERT_TRUE(get.saved);
  // Two more reads move both the sequence and the name buffer away from the saved point.
  ASSERT_EQ(r.Next(), 0);
  ASSERT_EQ(r.Next(), 0);
  const std::string third = r.Field("CUS:NAME").text;
  ASSERT_NE(r.Field("CUS:NAME").text, name);
  OperationArgs restore;
  restore.saved = get.saved;
  restore.number = 1;
  ReadOperation(kOpRestoreState, r.file(), restore);
  ASSERT_EQ(r.error(), 0);
  // After restore the buffers hold the saved record again, memo included, and the two reads that
  // follow land on the same record as before.
  EXPECT_EQ(r.Field("CUS:NAME").text, name);
  EXPECT_EQ(r.Memo(0), memo);
  ASSERT_EQ(r.Next(), 0);
  ASSERT_EQ(r.Next(), 0);
  EXPECT_EQ(r.Field("CUS:NAME").text, third);
  // A state of another table is refused; the table stays as it is.
  TableReader other(ReadHalfAlone());
  ASSERT_EQ(other.Open(f.path + "\\!CUSTOMER"), 0);
  ReadOperation(kOpRestoreState, other.file(), restore);
  // The refusal leaves the other reader open and still able to read.
  EXPECT_EQ(other.error(), kErrBadDeclaration);
  EXPECT_TRUE(other.is_open());
  EXPECT_EQ(other.First(), 0);
  // A state taken while closed closes the table again.
  TableReader closed(ReadHalfAlone());
  // Only the declared name is set; the table is never opened before GetState, so the state records
  // it closed.
  closed.file().declared_name = f.path + "\\!CUSTOMER";
  OperationArgs closed_state;
  ReadOperation(kOpGetState, closed.file(), closed_state);
  ASSERT_EQ(closed.Open(f.path + "\\!CUSTOMER"), 0);
  ReadOperation(kOpRestoreState, closed.file(), closed_state);
  EXPECT_FALSE(closed.is_open());
}

TEST(ChooseFile, AsksForTheFileAndTheTable) {
  TempDir dir;
  format::BulkBuilder b;
  std::uint32_t t = 0;
  ASSERT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(), false, format::DefaultCollation(), &t)));
  ASSERT_TRUE(format::Ok(b.AddTable("ARCHIVE", CustomerDefinition(), false, format::DefaultCollation(), &t)));
  format::Bytes image;
  ASSERT_TRUE(format::Ok(b.Finish(&image)));
  WriteFile(dir.File("two.rvk"), image);

  std::vector<std::string> asked;
  ChooseFileDialogs dialogs;
  dialogs.select_file = [&](const FileDialogRequest& request, FileDialogAnswer* answer) {
    // Each dialog call is logged as text, so the test can check the title, extension, prompt and
    // table list it received.
    asked.push_back(request.title + "|" + request.default_extension);
    answer->name = dir.File("two.rvk");
    // A password of only spaces ends up as an empty owner, as checked below.
    answer->password = "   ";
    return true;
  };
  dialogs.select_table = [&](const TableListRequest& request, std::string* chosen) {
    asked.push_back(request.title + "|" + request.prompt + "|" + request.names);
    *chosen = "ARCHIVE";
    return true;
  };
  FileObject file;
  file.declared_name = dir.File("missing.rvk");
  ASSERT_EQ(ChooseFile(ReadHalfAlone(), file, dialogs), 0);
  // The table names are offered as ARCHIVE before CUSTOMER, not in the order the tables were
  // added.
  EXPECT_EQ(asked, (std::vector<std::string>{"Open Ravelock File|RVK",
                                             "Select Ravelock Table|Table &Name|ARCHIVE|CUSTOMER"}));
  EXPECT_EQ(file.declared_name, dir.File("two.rvk") + "\\!ARCHIVE");
  EXPECT_EQ(file.owner, "");
  OperationArgs args;
  args.property = 29463;
  ReadOperation(kOpGetProperty, file, args);
  // The property read after the choice gives the chosen table name.
  EXPECT_EQ(args.result, "ARCHIVE");
  // The chosen table opens.
  ReadOperation(kOpOpen, file);
  EXPECT_EQ(file.errors.error, 0);
  // Once the file is open, ChooseFile refuses it with kErrNotOpen.
  EXPECT_EQ(ChooseFile(ReadHalfAlone(), file, dialogs), kErrNotOpen);
  // A cancelled dialog chooses nothing.
  FileObject other;
  other.declared_name = dir.File("missing.rvk");
  dialogs.select_file = [](const FileDialogRequest&, FileDialogAnswer*) { return false; };
  // A cancelled file dialog returns nonzero and leaves the declared name as it was.
  EXPECT_NE(ChooseFile(ReadHalfAlone(), other, dialogs), 0);
  EXPECT_EQ(other.declared_name, dir.File("missing.rvk"));
}

}  // namespace
}  // namespace engine::read
