#include "engine/read/operation_entry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

#include "engine/format/codes.h"
#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/read/memos.h"
#include "engine/read/operation_check.h"
#include "engine/read/properties.h"
#include "engine/read/reader_lease.h"
#include "engine/read/reading.h"
#include "engine/read/saved_state.h"
#include "engine/read/table_open.h"

namespace engine::read {
namespace {

constexpr int kSupported[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                              20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 40,
                              41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 52, 54, 56, 57, 58, 60, 61, 62, 63,
                              64, 65, 66, 67, 71, 72, 75, 76, 77, 78, 79, 85, 86, 98, 99, 102};
constexpr int kFieldTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 19, 20, 21, 27, 22, 24};

// Per-thread error context: whether an operation runs and on which file.
struct ThreadContext {
  int depth = 0;
  const std::string* file = nullptr;  // the table state's full name, kept alive by the running operation
};
ThreadContext& Thread() {
  thread_local ThreadContext context;
  return context;
}

void ReportCorruption(FileObject& file, const TableState& t, int code) {
  file.errors.file_error_code = std::to_string(code);
  file.errors.file_error_message =
      t.full_name.empty() ? "Ravelock File Driver Error" : "Possible data corruption in file";
  file.errors.file_name = t.full_name;
}

// Runs `step` (part of an operation) so that nothing it throws escapes the
// entry: damage becomes 90 with its internal code, remembered by the table
// (it keeps failing until CLOSE) unless the step was the table's close; a
// failed allocation is 8; any other exception is 90 with kOperationFailed,
// treated as damage.
template <class Step>
int Guarded(TableState* t, bool closing, FileObject& file, Step step) {
  int code = 0;
  try {
    return step();
  } catch (const format::CorruptionError& e) {
    code = static_cast<int>(e.code());
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  } catch (...) {
    code = static_cast<int>(format::InternalCode::kOperationFailed);
  }
  if (!closing) t->corruption = code;
  ReportCorruption(file, *t, code);
  return kErrFileSystem;
}

void ClearRecord(const TableState& t, FileObject& file, std::int64_t fill) {
  if (fill > 0) {
    std::fill(file.record.begin(), file.record.end(), 0xFF);
  } else if (fill < 0) {
    std::fill(file.record.begin(), file.record.end(), 0x00);
  } else {
    std::fill(file.record.begin(), file.record.end(), 0x00);
    for (const FieldDesc& f : t.desc.fields)
      if (f.type == 18 && !f.overlay && f.offset + f.size <= file.record.size())
        std::fill(file.record.begin() + f.offset, file.record.begin() + f.offset + f.size, ' ');
  }
}

// Runs one operation on an existing table state. Returns the error number.
int Run(int code, TableState& t, FileObject& file, OperationArgs& args, std::int64_t* value) {
  const int key = args.key;
  switch (code) {
    case kOpOpen:
    case kOpShare: {
      int mode = static_cast<int>(args.number);
      if (code == kOpShare && mode == 0) mode = kAccessReadWrite | kDenyNone;
      return OpenTable(t, file, mode);
    }
    case kOpClose:
      return CloseTable(t, file);
    case kOpName:
      args.result = t.IsOpen() ? t.full_name : file.declared_name;
      return kOk;
    case kOpSetFile: return SetFile(t);
    case kOpSetFilePtr: return SetFilePointer(t, args.number);
    case kOpSetFileKey: return SetFileKey(t, file, key);
    case kOpSetKey: return SetKey(t, key);
    case kOpSetKeyKey: return SetKeyKey(t, file, key);
    case kOpSetKeyPtr: return SetKeyPointer(t, key, args.number);
    case kOpSetKeyKeyPtr: return SetKeyKeyPointer(t, file, key, args.number);
    case kOpResetFile:
    case kOpResetKey:
      if (args.text.find_first_not_of(' ') == std::string::npos) return kErrNotFound;
      return code == kOpResetFile ? ResetFile(t, args.text) : ResetKey(t, key, args.text);
    case kOpNext:
    case kOpPrevious:
      return WithHoldWait(t, [&] { return ReadSequential(t, file, code == kOpNext); });
    case kOpSkip: return Skip(t, args.number);
    case kOpEof:
    case kOpBof:
      *value = SequenceEnds(t, code == kOpEof) ? 1 : 0;
      return kOk;
    case kOpGetFileKey: return WithHoldWait(t, [&] { return GetFileKey(t, file, key); });
    case kOpGetFilePtr:
    case kOpGetKeyPtr: return WithHoldWait(t, [&] { return GetFilePointer(t, file, args.number); });
    case kOpRegetFile: return WithHoldWait(t, [&] { return RegetFile(t, file, args.text); });
    case kOpRegetKey: return WithHoldWait(t, [&] { return RegetKey(t, file, key, args.text); });
    case kOpPointerFile:
    case kOpPointerKey:
      *value = t.current_record;
      return kOk;
    case kOpPositionFile:
      args.result = t.position = PositionFile(t);
      return kOk;
    case kOpPositionKey:
      args.result = t.position = PositionKey(t, key);
      return kOk;
    case kOpRecordsFile:
      *value = CountRecords(t);
      return kOk;
    case kOpCountRecordsLimit:
      *value = static_cast<std::int64_t>(CountRecords(t)) > args.number ? 1 : 0;
      return kOk;
    case kOpRecordsKey:
      *value = CountKeyEntries(t, key);
      return kOk;
    case kOpHoldFile:
    case kOpHoldFileSec:
      t.op_flags |= kFlagHoldRequested;
      t.hold_seconds = code == kOpHoldFile ? -1 : static_cast<int>(args.number);
      return kOk;
    case kOpWatch: t.op_flags |= kFlagWatchRequested; return kOk;
    case kOpNoMemo: t.op_flags |= kFlagSkipMemos; return kOk;
    case kOpBytes:
      *value = static_cast<std::int64_t>(t.file->FileSize());
      return kOk;
    case kOpBlobSize: return BlobSize(t, static_cast<int>(args.index), value);
    case kOpBlobYield: return BlobYield(t, static_cast<int>(args.index), args.first, args.last, &args.result);
    case kOpBlobTake: return BlobTake(t, static_cast<int>(args.index), args.first, args.last, args.text);
    case kOpBlobGetProp: return MemoGetProperty(t, &file, static_cast<int>(args.index), args.property, &args.result);
    case kOpBlobSetProp: return MemoSetProperty(t, static_cast<int>(args.index), args.property, args.text);
    case kOpGetProperty: return GetProperty(t, file, args.property, args.index, &args.result);
    case kOpSetProperty:
      if (args.index == 0) {
        const int r = t.side->SetProperty(args.property, t, file, args.text);
        if (r != WriteSide::kNotMine) return r;
      }
      return SetProperty(t, file, args.property, args.index, args.text);
    case kOpGetPropertyKey: return GetKeyProperty(t, key, args.property, args.index, &args.result);
    case kOpGetState:
      args.saved = GetState(t, file, args.number != 0);
      return kOk;
    case kOpRestoreState:
      if (!args.saved) return kErrBadDeclaration;
      return RestoreState(t, file, *args.saved, args.number != 0);
    case kOpFreeState:
      args.saved.reset();
      return kOk;
    case kOpClear:
      ClearRecord(t, file, args.number);
      ClearMemos(t, static_cast<int>(args.number));
      return kOk;
    case kOpSetPropertyKey: return kOk;  // accepted; no key property is settable
    case kOpInView:
    case kOpEndView: {
      // The writing half also commits what a view left pending; the reading
      // half alone only keeps the mark (never set in stream mode).
      const int r = t.side->Run(code, t, file, args, value);
      if (r != WriteSide::kNotMine) return r;
      if (code == kOpEndView) file.state_flags &= ~kStateInView;
      else if (!(file.state_flags & kStateStream)) file.state_flags |= kStateInView;
      return kOk;
    }
    case kOpUnsupported107: return kErrUnsupported;
    default:
      break;
  }
  const int r = t.side->Run(code, t, file, args, value);
  return r == WriteSide::kNotMine ? kErrUnsupported : r;
}

}  // namespace

std::recursive_mutex& EngineLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool OperationSupported(int code) {
  return std::find(std::begin(kSupported), std::end(kSupported), code) != std::end(kSupported);
}

bool FieldTypeSupported(int type) {
  return std::find(std::begin(kFieldTypes), std::end(kFieldTypes), type) != std::end(kFieldTypes);
}

bool InsideOperation() { return Thread().depth > 0; }

std::int64_t RunOperation(const WriteSide& side, int code, FileObject& file, OperationArgs& args) {
  if (code == kOpQueryView) return 0;
  if (code == kOpEntryItself) {
    using EntryFn = std::int64_t (*)(const WriteSide&, int, FileObject&, OperationArgs&);
    EntryFn self = &RunOperation;
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(self));
  }
  const bool transaction_code = code == kOpStartTran || code == kOpEndTran;
  std::unique_lock<std::recursive_mutex> guard(EngineLock(), std::defer_lock);
  if (!transaction_code) {
    guard.lock();
    ReleaseReaderLeasesBefore(code);
  } else {
    // A transaction's start or end may wait for locks: no lease waits with it.
    ReleaseReaderLeases();
  }

  std::int64_t value = 0;
  int error = kOk;
  file.errors.error = kOk;

  if (file.state && file.state->close_pending) {
    // Released as DESTROY would; a failure of its final commit fails this
    // operation.
    std::shared_ptr<TableState> pending = std::move(file.state);
    file.state_flags = 0;
    if (pending->IsOpen()) {
      error = Guarded(pending.get(), true, file, [&] { return CloseTable(*pending, file); });
      if (error != kOk) {
        file.errors.error = error;
        return code == kOpEof || code == kOpBof ? 1 : 0;
      }
    }
  }
  if (!file.state || file.declaration_changed) {
    if (code == kOpClose || code == kOpDestroy) {
      if (!file.state) {
        error = code == kOpClose ? kErrNotOpen : kOk;
        file.errors.error = error;
        return 0;
      }
    } else if (!file.state || !file.state->IsOpen()) {
      std::shared_ptr<TableState> previous = file.state;
      error = CreateTableState(file, previous ? *previous->side : side);
      if (error != kOk) {
        file.errors.error = error;
        file.errors.file_name = file.declared_name;
        return code == kOpEof || code == kOpBof ? 1 : 0;
      }
      if (previous) {
        // Keep the names and options set through properties.
        TableState& t = *file.state;
        t.full_name = previous->full_name;
        t.owner = previous->owner;
        t.options = previous->options;
        t.name_set = previous->name_set;
        t.owner_set = previous->owner_set;
        t.options_set = previous->options_set;
        t.chosen_table_name = previous->chosen_table_name;
      }
    }
  }
  if (code == kOpDestroy) {
    std::shared_ptr<TableState> destroyed = std::move(file.state);
    file.state_flags = 0;
    if (destroyed->IsOpen()) error = Guarded(destroyed.get(), true, file, [&] { return CloseTable(*destroyed, file); });
    file.errors.error = error;
    return 0;
  }
  std::shared_ptr<TableState> keep = file.state;  // the state outlives this call
  TableState& t = *keep;

  bool run = true;
  if (t.corruption != 0 && code != kOpClose && code != kOpName && code != kOpRemove) {
    ReportCorruption(file, t, t.corruption);
    error = kErrFileSystem;
    run = false;
  }
  ThreadContext& thread = Thread();
  const std::string* outer_file = thread.file;
  thread.file = &t.full_name;
  ++thread.depth;

  // The transaction bit of a table whose file left the transaction through
  // another table's COMMIT or ROLLBACK is cleared here: only a file that is
  // still enrolled keeps its tables from closing.
  if ((file.state_flags & kStateTransaction) && (t.file == nullptr || !t.file->locks().InTransaction()))
    file.state_flags &= ~kStateTransaction;
  if (run) {
    if (code == kOpClose && t.corruption != 0) {
      // A table that failed with damage closes normally, even when the
      // damage stopped its open half-way.
      file.state_flags |= kStateOpen;
      t.op_flags |= kFlagOpen;
    }
    error = CheckOperation(code, t, file, args);
    run = error == kOk;
  }
  if (run) {
    switch (code) {
      case 3: case 9: case 10: case 13: case 23: case 25: case 26: case 37: case 38: case 48: case 52:
      case 60: case 72:
        if (!t.IsOpen()) TakeNamesFromFileObject(t, file);
        break;
      default:
        break;
    }
    // The record buffer is the table's length while it is open.
    if (t.IsOpen() && file.record.size() != t.desc.record_length) file.record.resize(t.desc.record_length, 0);
    error = Guarded(&t, code == kOpClose, file, [&] { return Run(code, t, file, args, &value); });
  }

  // ---- end of operation ----
  // The writing half commits here what the operation changed: damage met
  // by that commit fails the operation like damage met in its body.
  if (t.file != nullptr) {
    const int ran = error;
    error = Guarded(&t, false, file, [&] { return t.side->EndOperation(code, t, file, ran); });
    if (t.file != nullptr && error != ran) t.file->EndOperation();
  }
  if (ClearsBlobAccess(code)) ClearBlobAccess(t);
  UpdateStateFlags(code, error, &t, file);
  // A CLOSE whose final commit failed still closed the table.
  if (code == kOpClose && !t.IsOpen()) file.state_flags = 0;
  if (code != kOpGetState && code != kOpRestoreState && code != kOpFreeState) {
    t.last_code = code;
    t.last_result = error;
  }
  if (IsPositioning(code) && error == kOk) {
    // In place: the buffers keep their capacity from one positioning to the next.
    LastPositioning& last = t.last_positioning;
    last.code = code;
    last.key = args.key;
    last.pointer = args.number;
    last.position.assign(args.text);
    last.record.assign(file.record.begin(), file.record.end());
  }
  t.last_error = error;
  // A declaration that does not match closes the table state (it is rebuilt
  // at the next operation); a refused RESTORESTATE is the caller's mistake
  // and leaves the table as it is.
  if (error == kErrBadDeclaration && code != kOpRestoreState) t.close_pending = true;
  if ((code == kOpEof || code == kOpBof) && error != kOk) value = 1;
  file.errors.error = error;
  if (error != kOk) file.errors.file_name = t.full_name.empty() ? file.declared_name : t.full_name;
  --thread.depth;
  thread.file = outer_file;
  return value;
}

}  // namespace engine::read
