// The writing half's operations, as one table, with the rest of what the
// operation entry needs of that half. The reading half serves every other
// code itself (operation_entry.cpp in engine/read).
#include <cstdint>
#include <string>

#include "engine/entry/entry.h"
#include "engine/read/codes.h"
#include "engine/read/table_state.h"
#include "engine/write/deferred_build.h"
#include "engine/write/key_build.h"
#include "engine/write/key_maintenance.h"
#include "engine/write/lock_ops.h"
#include "engine/write/record_operation.h"
#include "engine/write/record_write.h"
#include "engine/write/send.h"
#include "engine/write/table_ops.h"
#include "engine/write/transaction.h"
#include "engine/write/write_state.h"

namespace engine::entry {
namespace {

using read::FileObject;
using read::OperationArgs;
using read::TableState;

// A commit that failed on the disk left its reason with the file's write
// state: the failing operation reports it in the file's error state.
int Reported(TableState& t, FileObject& file, int error) {
  // With no file, or a file without write state, the error passes through untouched. In every
  // other case the stored failure text is cleared, on success too, so a reason left by one commit
  // is reported at most once and never leaks into a later operation.
  if (t.file == nullptr || t.file->writer() == nullptr) return error;
  std::string& failure = t.file->writer()->failure;
  // Neither success nor kNotMine counts as a failure, since kNotMine only means the writing half
  // did not serve the code. Only a real error with a recorded reason fills the file's error state,
  // with the code written as decimal digits.
  if (error != read::kOk && error != read::WriteSide::kNotMine && !failure.empty()) {
    file.errors.file_error_code = std::to_string(error);
    file.errors.file_error_message = failure;
  }
  failure.clear();
  return error;
}

// The writing half's implementation of read::WriteSide. Run and EndOperation route their results
// through Reported, while the other overrides delegate straight to the write layer.
class Whole final : public read::WriteSide {
 public:
  int Run(int code, TableState& t, FileObject& file, OperationArgs& a, std::int64_t* value) const override {
    return Reported(t, file, RunOperation(code, t, file, a, value));
  }

  int EndOperation(int code, TableState& t, FileObject& file, int error) const override {
    return Reported(t, file, write::EndOperationStep(code, t, file, error));
  }

 private:
  // Each operation code maps to one write call. Any code not listed returns kNotMine, so the
  // caller can hand it to the reading half.
  static int RunOperation(int code, TableState& t, FileObject& file, OperationArgs& a, std::int64_t* value) {
    switch (code) {
      // ---- records ----
      case read::kOpAdd: return write::AddRecord(t, file, false);
      case read::kOpAppend: return write::AddRecord(t, file, true);
      case read::kOpPut: return write::PutRecord(t, file, 0, false);
      // The numeric argument is narrowed to 32 bits and passed as the record position. The plain
      // put passes 0 and false instead.
      case read::kOpPutFilePtr: return write::PutRecord(t, file, static_cast<std::uint32_t>(a.number), true);
      case read::kOpDelete: return write::DeleteRecord(t, file);
      // Both duplicate checks need an open table; the result goes out through `value`, and the
      // return code stays kOk.
      case read::kOpDuplicateKey:
        if (!t.IsOpen()) return read::kErrNotOpen;
        *value = write::DuplicateKey(t, file.record, static_cast<std::size_t>(a.key));
        return read::kOk;
      case read::kOpDuplicate:
        if (!t.IsOpen()) return read::kErrNotOpen;
        *value = 0;
        // Keys are tried in definition order, and the loop stops at the first nonzero result. A
        // table with no keys leaves `value` at 0.
        for (std::size_t k = 0; k < t.desc.keys.size() && *value == 0; ++k)
          *value = write::DuplicateKey(t, file.record, k);
        return read::kOk;

      // ---- tables ----
      case read::kOpCreate: return write::CreateTable(t, file);
      case read::kOpEmpty: return write::EmptyTable(t, file);
      // Removing, copying and renaming are refused with kErrAlreadyOpen while the table is open.
      case read::kOpRemove:
        if (t.IsOpen()) return read::kErrAlreadyOpen;
        return write::RemoveTable(t, file);
      case read::kOpCopy:
      case read::kOpRename:
        if (t.IsOpen()) return read::kErrAlreadyOpen;
        // Copy and rename share CopyTable. The target comes from `a.text`, and the last argument
        // is true only for rename.
        return write::CopyTable(t, file, a.text, code == read::kOpRename);
      case read::kOpStream: return write::StreamTable(t, file);
      case read::kOpFlush: return write::FlushStream(t, file);
      case read::kOpInView: return write::InView(file);
      case read::kOpEndView: return write::EndView(t, file);

      // ---- keys ----
      case read::kOpBuildFile: return write::BuildFile(t, file, false);
      // Pack is the whole-file build with its flag set.
      case read::kOpPack: return write::BuildFile(t, file, true);
      case read::kOpBuildKey: return write::BuildKey(t, file, a.key);
      case read::kOpBuildDyn: return write::BuildDyn(t, file, a.key, a.text, nullptr);
      // BUILDdynfilter: the component text in `text`, the filter in `result`
      // (the entry has one string argument in each direction).
      case read::kOpBuildDynFilter: return write::BuildDyn(t, file, a.key, a.text, &a.result);
      case read::kOpBuildEvent: return write::BuildEvent(t, file, value);

      // ---- locks ----
      case read::kOpLockFile:
        // Lock operations need a file as well as an open table, because the write state is taken
        // from `t.file`.
        if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
        return write::LockTable(write::WriteStateOf(*t.file), t.table_number);
      case read::kOpLockFileSec:
        if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
        return write::LockTableSeconds(write::WriteStateOf(*t.file), t.table_number, a.number);
      case read::kOpUnlock:
        if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
        return write::UnlockTable(write::WriteStateOf(*t.file), t.table_number);
      case read::kOpRelease: {
        if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
        const int r = write::ReleaseHeldRecord(t);
        // The file's held flag is cleared only when the table's operation flags no longer mark a
        // held record after the release.
        if ((t.op_flags & read::kFlagHeld) == 0) file.state_flags &= ~read::kStateHeld;
        return r;
      }

      // ---- options ----
      case read::kOpSend: {
        // Send reports its status through `error`. The returned text is stored in `a.result`
        // whatever that status is.
        int error = read::kOk;
        a.result = write::Send(t, a.text, &error);
        return error;
      }

      // ---- transactions ----
      case read::kOpLogout:
        if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
        return write::Logout(*t.file);
      case read::kOpCommit: return write::Commit();
      case read::kOpRollback: return write::Rollback();
      case read::kOpStartTran: return write::StartTransactionFrame();
      case read::kOpEndTran: return write::EndTransactionFrame();
      // Unlisted codes are left to the reading half.
      default: return kNotMine;
    }
  }

 public:
  int CommitBeforeClose(TableState& t) const override { return write::CommitOnClose(t); }

  void ApplyDriverOptions(TableState& t, const std::string& options) const override {
    write::ApplyOpenSwitches(t, options);
  }

  // WriteStateOf is called only for its effect on the file; its returned state is discarded.
  void AttachToFile(read::FileContext& file) const override { write::WriteStateOf(file); }

  int SetProperty(int property, TableState& t, FileObject& file, const std::string& value) const override {
    // The build granularity property is the only one handled here; any other property returns
    // kNotMine.
    if (property == write::kPropertyBuildGranularity) return write::SetBuildGranularity(t, file, value);
    return kNotMine;
  }
};

}  // namespace

// A single function-local static instance is built on the first call and shared by every caller.
// Whole has no data members, so the instance carries no per-call state.
const read::WriteSide& WholeEngine() {
  static const Whole whole;
  return whole;
}

}  // namespace engine::entry
