/*
 * Writes, replaces and deletes single records of an open table through the operation entry. Each
 * operation checks its preconditions (open, current record, writable) before any write. It then
 * runs its body through RunWrite, which starts the write, drops the changes on a throw and applies
 * the end-of-operation rule. A record lock taken inside a body is released only after RunWrite
 * returns, that is after the change was committed or deferred. The table's hold and watch flags
 * are copied back into the file object after every outcome.
 */
#include "engine/write/record_write.h"

#include <algorithm>

#include "engine/format/entry_kinds.h"
#include "engine/format/numbering.h"
#include "engine/format/oem.h"
#include "engine/read/codes.h"
#include "engine/read/record_fetch.h"
#include "engine/write/key_maintenance.h"
#include "engine/write/lock_ops.h"
#include "engine/write/memo_write.h"
#include "engine/write/record_operation.h"
#include "engine/write/table_ops.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {

using format::Bytes;
using format::Entry;
using read::FileObject;
using read::TableState;

namespace {

// The data entry of a record image, stored with its strings in OEM when the
// table keeps them so (converted where they lie in the entry).
Entry DataEntryOf(const TableState& t, std::uint32_t record, const Bytes& ansi) {
  Entry e;
  // A failing MakeDataEntry code goes to Corrupt.
  if (format::InternalCode c = format::MakeDataEntry(t.table_number, record, ansi, &e); !format::Ok(c)) Corrupt(c);
  if (t.oem)
    format::ConvertRecordStrings(t.def, format::OemDirection::kToOem, e.bytes.data() + e.key_length, ansi.size());
  return e;
}

void MirrorHold(const TableState& t, FileObject& file) {
  // Each of the two flags is set or cleared, so the file object mirrors the table state exactly,
  // not just its additions.
  if (t.op_flags & read::kFlagHeld) file.state_flags |= read::kStateHeld;
  else file.state_flags &= ~read::kStateHeld;
  if (t.op_flags & read::kFlagWatched) file.state_flags |= read::kStateWatched;
  else file.state_flags &= ~read::kStateWatched;
}

// Writing needs either of the two low bits of access_mode to be set.
bool Writable(const TableState& t) { return (t.access_mode & 3) != 0; }

}  // namespace

int AddRecord(TableState& t, FileObject& file, bool append) {
  if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
  if (!Writable(t)) return read::kErrAccessDenied;
  // The caller's buffer is cut or zero-padded to the record length before it is copied into the
  // image.
  file.record.resize(t.desc.record_length, 0);
  const int r = RunWrite(t, file, [&]() -> int {
    read::FileContext& c = *t.file;
    std::uint32_t n = 0;
    // The new record number comes from the header's numbering, and a failure counts as damage.
    if (format::InternalCode code = format::IssueNumber(&c.mutable_header(), &n); !format::Ok(code)) Corrupt(code);
    WriteStateOf(c).dirty = true;  // the number stays used whatever follows
    const Bytes image = file.record;
    // Keys are checked and inserted before the data entry exists, so a key error returns before
    // any data is written, though the issued number has already made the file dirty.
    if (int e = UpdateKeys(t, &image, nullptr, n, append, t.desc.keys.size()); e != read::kOk) return e;
    ReleaseHeldRecord(t);
    // No record is current until the new data entry is in place; only then does n become current.
    t.current_record = 0;
    t.last_read = image;
    InsertAtCursor(c, t.data_cursor, DataEntryOf(t, n, image));
    t.current_record = n;
    if (!AdjustCount(c, t.table_number, format::kKindData, +1, &t.data_cursor)) {
      // The table was removed by another process: take back what was written.
      DeleteTableEntries(c, t.table_number);
      t.current_record = 0;
      return read::kErrAccessDenied;
    }
    InsertMemos(t, n);
    return read::kOk;
  });
  // The hold flags are mirrored on failure as well; only success marks the record current.
  MirrorHold(t, file);
  if (r == read::kOk) file.state_flags |= read::kStateCurrent;
  return r;
}

int PutRecord(TableState& t, FileObject& file, std::uint32_t record, bool by_pointer) {
  if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
  // Plain PUT needs a current record, while PUTfileptr names its own.
  if (!by_pointer && (file.state_flags & read::kStateCurrent) == 0) return read::kErrNotAvailable;
  if (!Writable(t)) return read::kErrAccessDenied;
  if (by_pointer) {
    // PUTfileptr first drops any held record and the current one, so r becomes current only when
    // the body succeeds.
    ReleaseHeldRecord(t);
    t.current_record = 0;
  }
  const std::uint32_t r = by_pointer ? record : t.current_record;
  file.record.resize(t.desc.record_length, 0);
  bool took_lock = false;
  const int result = RunWrite(t, file, [&]() -> int {
    read::FileContext& c = *t.file;
    if (r == 0) return read::kErrNotAvailable;
    // A hold this table already has on the same record stands in for the lock; otherwise a lock is
    // taken here.
    const bool held = (t.op_flags & read::kFlagHeld) && t.held_record == r;
    if (!held) {
      if (c.locks().LockRecord(r) != read::kOk) {
        // A refused lock also ends the watch.
        t.op_flags &= ~read::kFlagWatched;
        return read::kErrAccessDenied;
      }
      took_lock = true;
    }
    Bytes stored;
    if (!read::ReadRecordImage(t, r, &stored)) return read::kErrNotAvailable;
    // A watched PUT by cursor returns kErrChanged without writing when the stored image or its
    // memos differ from what was last read.
    if ((t.op_flags & read::kFlagWatched) && !by_pointer) {
      if (stored != t.last_read || MemosChanged(t, r)) return read::kErrChanged;
    }
    const Bytes image = file.record;
    // An unchanged image rewrites neither keys nor data entry, yet the memos may still be
    // rewritten below.
    if (image != stored) {
      if (int e = UpdateKeys(t, &image, &stored, r, false, t.desc.keys.size()); e != read::kOk) return e;
      t.last_read = image;
      Remove(c, format::DataKey(t.table_number, r));
      Insert(c, DataEntryOf(t, r, image));
    }
    // Memos are rewritten only when they were loaded.
    if ((t.op_flags & read::kFlagMemosNotLoaded) == 0) RewriteMemos(t, r);
    if (by_pointer) t.current_record = r;
    return read::kOk;
  });
  // The hold ends with a PUT that went through; a refused PUT (89, 40, ...)
  // leaves a hold the caller had as it was.
  if (took_lock) t.file->locks().UnlockRecord(r);
  if (result == read::kOk) {
    if ((t.op_flags & read::kFlagHeld) && t.held_record == r) ReleaseHeldRecord(t);
    t.op_flags &= ~read::kFlagWatched;
    if (by_pointer) file.state_flags |= read::kStateCurrent;
  }
  MirrorHold(t, file);
  return result;
}

int DeleteRecord(TableState& t, FileObject& file) {
  if (!t.IsOpen() || t.file == nullptr) return read::kErrNotOpen;
  if ((file.state_flags & read::kStateCurrent) == 0) return read::kErrNotAvailable;
  if (!Writable(t)) return read::kErrAccessDenied;
  const std::uint32_t r = t.current_record;
  bool took_lock = false;
  const int result = RunWrite(t, file, [&]() -> int {
    read::FileContext& c = *t.file;
    if (r == 0) return read::kErrNotAvailable;
    if (!((t.op_flags & read::kFlagHeld) && t.held_record == r)) {
      // Unlike PUT, DELETE reports a refused lock as kErrNotAvailable.
      if (c.locks().LockRecord(r) != read::kOk) return read::kErrNotAvailable;
      took_lock = true;
    }
    Bytes stored;
    if (!read::ReadRecordImage(t, r, &stored)) return read::kErrNotAvailable;
    t.last_read = stored;
    // The data entry goes first, then the keys built from the stored image, the count and the
    // memos.
    Remove(c, format::DataKey(t.table_number, r));
    UpdateKeys(t, nullptr, &stored, r, false, t.desc.keys.size());
    AdjustCount(c, t.table_number, format::kKindData, -1);
    RemoveMemos(t, r);
    return read::kOk;
  });
  if (took_lock) t.file->locks().UnlockRecord(r);
  if (result == read::kOk) {
    if ((t.op_flags & read::kFlagHeld) && t.held_record == r) ReleaseHeldRecord(t);
    // After a delete no record is current and the data cursor starts afresh.
    t.current_record = 0;
    t.data_cursor.Reset();
    file.state_flags &= ~read::kStateCurrent;
  }
  MirrorHold(t, file);
  return result;
}

}  // namespace engine::write
