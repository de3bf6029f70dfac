#include "engine/write/record_operation.h"

#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_open.h"
#include "engine/write/commit.h"
#include "engine/write/table_write_state.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

// A write inside the operation entry applies the rule itself, before the
// operation lets go of its record lock (a change must be on disk before
// another process may lock the record and read it); the entry's end step
// then only ends the lock state. The table's writing state keeps that the
// rule was applied, and whether the end was deferred.
bool TakeAppliedRule(read::TableState& t, bool* deferred) {
  if (!t.writing || !t.writing->rule_applied) return false;
  *deferred = t.writing->rule_deferred;
  t.writing->rule_applied = false;
  t.writing->rule_deferred = false;
  return true;
}

void MarkAppliedRule(read::TableState& t, bool deferred) {
  TableWriteState& w = WritingOf(t);
  w.rule_applied = true;
  w.rule_deferred = deferred;
}

void ForgetCount(read::TableState& t) {
  if (t.writing) t.writing->stream_count = 0;
}

// Whether the end of this operation is deferred; counts it when it is.
bool Defer(read::TableState& t, const read::FileObject& file) {
  if ((file.state_flags & read::kStateBuildRunning) || ReportingBuild(*t.file) != nullptr) return true;
  if ((file.state_flags & (read::kStateStream | read::kStateInView)) == 0) return false;
  if (t.file->cache().dirty_count() >= kStreamDirtyPages || StreamCount(t) + 1 >= kStreamOperations) return false;
  ++WritingOf(t).stream_count;
  return true;
}

}  // namespace

int EndOperationStep(int, read::TableState& t, read::FileObject& file, int error) {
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
      s.reporting_build == nullptr) {
    // A read that met damage keeps no lease.
    if (error == read::kErrFileSystem) c.EndOperation();
    else c.EndReadingOperation();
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

int CommitOnClose(read::TableState& t) {
  read::FileContext& c = *t.file;
  FileWriteState& s = WriteStateOf(c);
  ForgetCount(t);
  ForgetAppliedRule(t);  // closed within its own operation
  if (s.in_transaction) return read::kOk;
  const read::TableState* builder = ReportingBuild(c);
  if (builder == &t) {
    DiscardChanges(c);
    EndWrite(c);
    SetReportingBuild(c, nullptr);
    return read::kOk;
  }
  if (builder != nullptr || (!s.writing && !s.dirty)) return read::kOk;
  try {
    int r = StartWrite(c);
    if (r == read::kOk) r = CommitFile(c);
    EndWrite(c);
    return r;
  } catch (...) {
    // Nothing half-committed stays in the cache for the file's other tables.
    DiscardChanges(c);
    EndWrite(c);
    throw;
  }
}

void ForgetAppliedRule(read::TableState& t) {
  if (t.writing) t.writing->rule_applied = t.writing->rule_deferred = false;
}

std::uint32_t StreamCount(const read::TableState& t) { return t.writing ? t.writing->stream_count : 0; }

void SetReportingBuild(read::FileContext& file, const read::TableState* t) { WriteStateOf(file).reporting_build = t; }

const read::TableState* ReportingBuild(read::FileContext& file) { return WriteStateOf(file).reporting_build; }

int EndOfOperation(read::TableState& t, read::FileObject& file, int result) {
  if (t.file == nullptr) return result;  // closed meanwhile (a build cut short): its close wrote or dropped
  read::FileContext& c = *t.file;
  FileWriteState& s = WriteStateOf(c);
  const bool inside = read::InsideOperation();
  if (s.in_transaction) return result;  // the transaction commits at its end
  if (Defer(t, file)) {
    if (inside) MarkAppliedRule(t, true);
    return result;
  }
  ForgetCount(t);
  const int r = CommitFile(c);
  EndWrite(c);
  if (inside) MarkAppliedRule(t, false);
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

int InView(read::FileObject& file) {
  if (!(file.state_flags & read::kStateStream)) file.state_flags |= read::kStateInView;
  return read::kOk;
}

int EndView(read::TableState& t, read::FileObject& file) {
  if (!(file.state_flags & read::kStateInView)) return read::kOk;
  file.state_flags &= ~read::kStateInView;
  if (!t.IsOpen() || t.file == nullptr) return read::kOk;
  return FlushTable(t, file);
}

}  // namespace engine::write
