/*
 * Hooks the writing side into the read engine's operation dispatch, once per process.
 * InstallWriter runs under std::call_once: it sets up each new file context, installs
 * operation-end and deferred-build handling, sets the driver-options handler, and registers
 * handlers for locking, release, send, logout and transactions. Table-level handlers go through
 * OnOpenTable, which returns the not-open code before they run; send, commit, rollback and
 * transaction-frame handlers skip that check.
 */
#include "engine/write/install.h"

#include <mutex>

#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/physical_files.h"
#include "engine/read/table_open.h"
#include "engine/write/deferred_build.h"
#include "engine/write/lock_ops.h"
#include "engine/write/record_operation.h"
#include "engine/write/send.h"
#include "engine/write/transaction.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

using read::FileObject;
using read::OperationArgs;
using read::TableState;

// Runs `f` on the open table's write state; 37 when the table is not open.
template <class F>
read::OperationHandler OnOpenTable(F f) {
  return [f](TableState& t, FileObject& file, OperationArgs& args, std::int64_t* value) -> int {
    // Both checks are needed: the wrapped handlers dereference t.file, so a table that claims to
    // be open without a file context must stop here too.
    if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
    return f(t, file, args, value);
  };
}

}  // namespace

void InstallWriter() {
  // The once_flag makes later calls no-ops, so no operation gets registered twice.
  static std::once_flag once;
  std::call_once(once, [] {
    // WriteStateOf runs on every new file context at setup, before any registered handler reaches
    // it.
    read::SetFileContextSetup([](read::FileContext& c) { WriteStateOf(c); });
    InstallOperationEnd();
    InstallDeferredBuilds();
    read::RegisterOperation(read::kOpLockFile, OnOpenTable([](TableState& t, FileObject&, OperationArgs&, std::int64_t*) {
      return LockTable(WriteStateOf(*t.file), t.table_number);
    }));
    read::RegisterOperation(read::kOpLockFileSec, OnOpenTable([](TableState& t, FileObject&, OperationArgs& a, std::int64_t*) {
      return LockTableSeconds(WriteStateOf(*t.file), t.table_number, a.number);
    }));
    read::RegisterOperation(read::kOpUnlock, OnOpenTable([](TableState& t, FileObject&, OperationArgs&, std::int64_t*) {
      return UnlockTable(WriteStateOf(*t.file), t.table_number);
    }));
    read::RegisterOperation(read::kOpRelease, OnOpenTable([](TableState& t, FileObject& file, OperationArgs&, std::int64_t*) {
      const int r = ReleaseHeldRecord(t);
      // The file-level held flag is cleared only when the table's own held flag is gone after the
      // release.
      if ((t.op_flags & read::kFlagHeld) == 0) file.state_flags &= ~read::kStateHeld;
      return r;
    }));
    read::SetDriverOptionsHandler(&ApplyOpenSwitches);
    read::RegisterOperation(read::kOpSend, [](TableState& t, FileObject&, OperationArgs& a, std::int64_t*) {
      int error = 0;
      // Send's text goes to a.result; its failure code comes back through error as the operation's
      // result.
      a.result = Send(t, a.text, &error);
      return error;
    });
    read::RegisterOperation(read::kOpLogout, OnOpenTable([](TableState& t, FileObject&, OperationArgs&, std::int64_t*) {
      return Logout(*t.file);
    }));
    read::RegisterOperation(read::kOpCommit, [](TableState&, FileObject&, OperationArgs&, std::int64_t*) { return Commit(); });
    read::RegisterOperation(read::kOpRollback, [](TableState&, FileObject&, OperationArgs&, std::int64_t*) { return Rollback(); });
    read::RegisterOperation(read::kOpStartTran, [](TableState&, FileObject&, OperationArgs&, std::int64_t*) {
      return StartTransactionFrame();
    });
    read::RegisterOperation(read::kOpEndTran, [](TableState&, FileObject&, OperationArgs&, std::int64_t*) {
      return EndTransactionFrame();
    });
  });
}

}  // namespace engine::write
