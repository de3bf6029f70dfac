// Nothing thrown inside an operation escapes the entry: damage met by the
// end-of-operation step, by the commit at CLOSE, by a close from DESTROY or
// from the close-pending path becomes error 90 with its internal code (a
// failed allocation 8); the table keeps failing until CLOSE and its file is
// always released. The writing half here is a stand-in that fails on cue.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "engine/format/codes.h"
#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/physical_files.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;

enum class Throw { kNothing, kDamage, kSystemError, kNoMemory };

void Raise(Throw what) {
  switch (what) {
    case Throw::kNothing: return;
    case Throw::kDamage: throw format::CorruptionError(format::InternalCode::kEntriesOutOfOrder);
    case Throw::kSystemError: throw std::runtime_error("disk gone");
    case Throw::kNoMemory: throw std::bad_alloc();
  }
}

// A writing half that fails where it is told to.
class FailingSide : public WriteSide {
 public:
  Throw at_end = Throw::kNothing;          // the end step of the next operation
  Throw at_close = Throw::kNothing;        // the commit before the file is released
  int end_code = -1;                       // only at the end of this operation code (-1: any)
  int declaration_error_on = -1;           // this code answers 47 (the table becomes close-pending)

  int Run(int code, TableState&, FileObject&, OperationArgs&, std::int64_t*) const override {
    return code == declaration_error_on ? kErrBadDeclaration : kNotMine;
  }
  int EndOperation(int code, TableState& t, FileObject& file, int error) const override {
    t.file->EndOperation();
    if (end_code < 0 || code == end_code) Raise(at_end);
    return error;
  }
  int CommitBeforeClose(TableState&) const override {
    Raise(at_close);
    return kOk;
  }
};

class EntryFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = MakeCustomerFile(dir_, "c.rvk", 20).path;
    file_.declared_name = path_ + "\\!CUSTOMER";
  }
  int Op(int code, std::int64_t number = 0) {
    OperationArgs args;
    args.number = number;
    RunOperation(side_, code, file_, args);
    return file_.errors.error;
  }
  TempDir dir_;
  std::string path_;
  FailingSide side_;
  FileObject file_;
};

TEST_F(EntryFailure, DamageAtTheEndStepFailsTheOperationAndStaysUntilClose) {
  struct Case {
    Throw what;
    int error;
    const char* code;  // the internal code reported, "" for none
  };
  for (const Case c : {Case{Throw::kDamage, kErrFileSystem, "3020"}, Case{Throw::kSystemError, kErrFileSystem, "3300"},
                       Case{Throw::kNoMemory, kErrNoMemory, ""}}) {
    SCOPED_TRACE(static_cast<int>(c.what));
    file_ = FileObject{};
    file_.declared_name = path_ + "\\!CUSTOMER";
    ASSERT_EQ(Op(kOpOpen, kAccessRead | kDenyNone), kOk);
    ASSERT_EQ(Op(kOpSetFile), kOk);
    side_.at_end = c.what;
    side_.end_code = kOpNext;
    EXPECT_EQ(Op(kOpNext), c.error);
    side_.at_end = Throw::kNothing;
    if (c.error == kErrFileSystem) {
      EXPECT_EQ(file_.errors.file_error_code, c.code);
      EXPECT_EQ(file_.errors.file_error_message, "Possible data corruption in file");
      EXPECT_EQ(Op(kOpNext), kErrFileSystem) << "the table keeps failing";
    } else {
      ASSERT_EQ(Op(kOpSetFile), kOk);
      EXPECT_EQ(Op(kOpNext), kOk) << "a failed allocation is not damage";
    }
    EXPECT_EQ(Op(kOpClose), kOk);
    EXPECT_EQ(file_.state_flags & kStateOpen, 0u);
    EXPECT_EQ(OpenPhysicalFileCount(), 0u);
    ASSERT_EQ(Op(kOpOpen, kAccessRead | kDenyNone), kOk) << "closing ends the failure";
    EXPECT_EQ(Op(kOpClose), kOk);
  }
}

// The commit before the file is released fails: every way of closing still
// closes the table and gives the file back; CLOSE, DESTROY and the
// operation that meets a close-pending table report 90 instead of throwing.
TEST_F(EntryFailure, DamageWhileClosingIsReportedAndTheFileIsReleased) {
  // CLOSE
  ASSERT_EQ(Op(kOpOpen, kAccessRead | kDenyNone), kOk);
  side_.at_close = Throw::kDamage;
  EXPECT_EQ(Op(kOpClose), kErrFileSystem);
  EXPECT_EQ(file_.errors.file_error_code, "3020");
  EXPECT_EQ(file_.state_flags, 0u);
  EXPECT_EQ(OpenPhysicalFileCount(), 0u);
  side_.at_close = Throw::kNothing;
  ASSERT_EQ(Op(kOpOpen, kAccessRead | kDenyNone), kOk) << "a closed table opens again";

  // DESTROY
  side_.at_close = Throw::kSystemError;
  EXPECT_EQ(Op(kOpDestroy), kErrFileSystem);
  EXPECT_EQ(file_.errors.file_error_code, "3300");
  EXPECT_EQ(file_.state, nullptr);
  EXPECT_EQ(OpenPhysicalFileCount(), 0u);
  side_.at_close = Throw::kNothing;

  // close-pending: an operation answered 47 on the open table; the next
  // operation releases it first.
  ASSERT_EQ(Op(kOpOpen, kAccessReadWrite | kDenyNone), kOk);
  side_.declaration_error_on = kOpAdd;
  EXPECT_EQ(Op(kOpAdd), kErrBadDeclaration);
  side_.at_close = Throw::kDamage;
  EXPECT_EQ(Op(kOpRecordsFile), kErrFileSystem);
  EXPECT_EQ(file_.errors.file_error_code, "3020");
  EXPECT_EQ(OpenPhysicalFileCount(), 0u);
  side_.at_close = Throw::kNothing;
  EXPECT_EQ(Op(kOpOpen, kAccessRead | kDenyNone), kOk);

  // Destruction of an open file object: nothing escapes, the file goes.
  side_.at_close = Throw::kDamage;
  file_ = FileObject{};
  EXPECT_EQ(OpenPhysicalFileCount(), 0u);
}

}  // namespace
}  // namespace engine::read
