#include "engine/write/record_operation.h"

#include <map>
#include <mutex>

#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_open.h"
#include "engine/write/commit.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

// Per table state: operations since the last commit in stream mode (or
// inside a view). Kept beside the table state (which the read side owns)
// and dropped when the count returns to 0. Guarded by the engine lock.
std::map<const read::TableState*, std::uint32_t>& Counts() {
  static std::map<const read::TableState*, std::uint32_t> counts;
  return counts;
}

std::map<const read::FileContext*, const read::TableState*>& ReportingBuilds() {
  static std::map<const read::FileContext*, const read::TableState*> builds;
  return builds;
}

// A write inside the operation entry applies the rule itself, before the
// operation lets go of its record lock (a change must be on disk before
// another process may lock the record and read it); the entry's end step
// then only ends the lock state. Per thread: the table whose operation did
// so, and whether its end was deferred.
struct AppliedRule {
  const read::TableState* table = nullptr;
  bool deferred = false;
};
thread_local AppliedRule applied_rule;

bool TakeAppliedRule(const read::TableState& t, bool* deferred) {
  if (applied_rule.table != &t) return false;
  *deferred = applied_rule.deferred;
  applied_rule = AppliedRule{};
  return true;
}

void ForgetCount(const read::TableState& t) {
  if (!Counts().empty()) Counts().erase(&t);
}

// Whether the end of this operation is deferred; counts it when it is.
bool Defer(const read::TableState& t, const read::FileObject& file) {
  if ((file.state_flags & read::kStateBuildRunning) || ReportingBuild(*t.file) != nullptr) return true;
  if ((file.state_flags & (read::kStateStream | read::kStateInView)) == 0) return false;
  if (t.file->cache().dirty_count() >= kStreamDirtyPages || StreamCount(t) + 1 >= kStreamOperations) return false;
  ++Counts()[&t];
  return true;
}

// The entry's end step: the rule, then the end of the operation's lock
// state unless the rule deferred it.
int EndStep(int, read::TableState& t, read::FileObject& file, int error) {
  read::FileContext& c = *t.file;
  FileWriteState& s = WriteStateOf(c);
  bool deferred = false;
  const bool applied = TakeAppliedRule(t, &deferred);
  if (s.in_transaction) {
    c.EndOperation();  // keeps the header writer lock until the transaction ends
    return error;
  }
  if (applied) {
    if (!deferred) c.EndOperation();
    return error;
  }
  // Nothing pending and nothing that defers: the common read.
  if (!s.dirty && !s.writing &&
      (file.state_flags & (read::kStateStream | read::kStateInView | read::kStateBuildRunning)) == 0 &&
      ReportingBuilds().empty()) {
    c.EndOperation();
    return error;
  }
  try {
    if (Defer(t, file)) return error;
    ForgetCount(t);
    const int r = CommitFile(c);
    EndWrite(c);
    c.EndOperation();
    return error == read::kOk ? r : error;
  } catch (...) {
    DiscardChanges(c);
    EndWrite(c);
    c.EndOperation();
    throw;
  }
}

// CLOSE (and a table state dropped while open): what the table left
// pending is committed before its file is released. A table whose own
// deferred build is cut short by the close drops the half-built key.
int CommitOnClose(read::TableState& t) {
  read::FileContext& c = *t.file;
  FileWriteState& s = WriteStateOf(c);
  ForgetCount(t);
  if (applied_rule.table == &t) applied_rule = AppliedRule{};  // closed within its own operation
  if (s.in_transaction) return read::kOk;
  const read::TableState* builder = ReportingBuild(c);
  if (builder == &t) {
    DiscardChanges(c);
    EndWrite(c);
    SetReportingBuild(&c, nullptr);
    return read::kOk;
  }
  if (builder != nullptr || (!s.writing && !s.dirty)) return read::kOk;
  int r = StartWrite(c);
  if (r == read::kOk) r = CommitFile(c);
  EndWrite(c);
  return r;
}

}  // namespace

void ForgetAppliedRule(const read::TableState& t) {
  if (applied_rule.table == &t) applied_rule = AppliedRule{};
}

std::uint32_t StreamCount(const read::TableState& t) {
  auto it = Counts().find(&t);
  return it == Counts().end() ? 0 : it->second;
}

void SetReportingBuild(const read::FileContext* file, const read::TableState* t) {
  if (t == nullptr) ReportingBuilds().erase(file);
  else ReportingBuilds()[file] = t;
}

const read::TableState* ReportingBuild(const read::FileContext& file) {
  if (ReportingBuilds().empty()) return nullptr;
  auto it = ReportingBuilds().find(&file);
  return it == ReportingBuilds().end() ? nullptr : it->second;
}

int EndOfOperation(read::TableState& t, read::FileObject& file, int result) {
  if (t.file == nullptr) return result;  // closed meanwhile (a build cut short): its close wrote or dropped
  read::FileContext& c = *t.file;
  FileWriteState& s = WriteStateOf(c);
  const bool inside = read::InsideOperation();
  if (s.in_transaction) return result;  // the transaction commits at its end
  if (Defer(t, file)) {
    if (inside) applied_rule = AppliedRule{&t, true};
    return result;
  }
  ForgetCount(t);
  const int r = CommitFile(c);
  EndWrite(c);
  if (inside) applied_rule = AppliedRule{&t, false};
  return result == read::kOk ? r : result;
}

int RunWrite(read::TableState& t, read::FileObject& file, const std::function<int()>& body) {
  read::FileContext& c = *t.file;
  int r = StartWrite(c);
  if (r != read::kOk) {
    EndWrite(c);
    return r;
  }
  try {
    EnsureRoot(c);
    r = body();
  } catch (...) {
    DiscardChanges(c);
    ForgetCount(t);
    EndWrite(c);
    throw;
  }
  return EndOfOperation(t, file, r);
}

int FlushTable(read::TableState& t, read::FileObject&) {
  read::FileContext& c = *t.file;
  FileWriteState& s = WriteStateOf(c);
  ForgetCount(t);
  if (s.in_transaction) return read::kOk;
  if (!s.writing && !s.dirty) return read::kOk;
  // The deferred changes are committed under this operation's own header
  // validation, as any write is.
  int r = StartWrite(c);
  if (r == read::kOk) r = CommitFile(c);
  EndWrite(c);
  return r;
}

int CommitNow(read::TableState& t) {
  read::FileContext& c = *t.file;
  ForgetCount(t);
  if (WriteStateOf(c).in_transaction) return read::kOk;
  return CommitFile(c);
}

void InstallOperationEnd() {
  static std::once_flag once;
  std::call_once(once, [] {
    read::SetOperationEndHook(&EndStep);
    read::SetCloseHook(&CommitOnClose);
    // INVIEW marks the table unless it streams; ENDVIEW after INVIEW ends
    // the mark and writes what the view left pending, as FLUSH does.
    read::RegisterOperation(read::kOpInView, [](read::TableState&, read::FileObject& file, read::OperationArgs&,
                                                std::int64_t*) {
      if (!(file.state_flags & read::kStateStream)) file.state_flags |= read::kStateInView;
      return read::kOk;
    });
    read::RegisterOperation(read::kOpEndView, [](read::TableState& t, read::FileObject& file, read::OperationArgs&,
                                                 std::int64_t*) {
      if (!(file.state_flags & read::kStateInView)) return read::kOk;
      file.state_flags &= ~read::kStateInView;
      if (!t.IsOpen() || t.file == nullptr) return read::kOk;
      return FlushTable(t, file);
    });
  });
}

}  // namespace engine::write
