// Record and key reading of one open table: positioning, sequential reads
// in record or key order, direct reads, position queries and counters.
// Every function may throw format::CorruptionError (caught at the entry).
//
// Sequence modes, set by positioning and consumed by the first read:
//   0 record order; 1 key order; 2 first/last record (SETfile);
//   3 record n, else next/previous, else the last record (SETfileptr, RESETfile);
//   4 key value from the record buffer, then record order (SETfilekey);
//   5 first/last of a key (SETkey); 6 key value + record number (SETkeykeyptr, RESETkey);
//   7 as 4 but continuing in key order (SETkeykey);
//   8 record n, then key order from its key entry, else the key's last entry (SETkeyptr).
#pragma once

#include <cstdint>
#include <string>

#include "engine/format/entry.h"
#include "engine/read/codes.h"
#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::read {

// ---- positioning (all return 0 unless the key cannot be encoded) ----
int SetFile(TableState& t);
int SetFilePointer(TableState& t, std::int64_t pointer);
int SetFileKey(TableState& t, const FileObject& file, int key);
int SetKey(TableState& t, int key);
int SetKeyKey(TableState& t, const FileObject& file, int key);
int SetKeyPointer(TableState& t, int key, std::int64_t pointer);
int SetKeyKeyPointer(TableState& t, const FileObject& file, int key, std::int64_t pointer);
int ResetFile(TableState& t, const std::string& position);
int ResetKey(TableState& t, int key, const std::string& position);

// ---- sequential ----
// NEXT / PREVIOUS: 0, 33 at the end, 43 when held elsewhere, other fetch errors.
int ReadSequential(TableState& t, FileObject& file, bool forward);
// SKIP: always 0; moves up to `count` entries (negative = backward).
int Skip(TableState& t, std::int64_t count);
// EOF / BOF: true when no further / earlier entry exists in the sequence.
bool SequenceEnds(TableState& t, bool forward);

// ---- direct reads (do not touch the sequence) ----
int GetFileKey(TableState& t, FileObject& file, int key);
int GetFilePointer(TableState& t, FileObject& file, std::int64_t pointer);
int RegetFile(TableState& t, FileObject& file, const std::string& position);
int RegetKey(TableState& t, FileObject& file, int key, const std::string& position);

// Runs a read attempt in the hold wait loop (see the hold request). A
// template, so that the attempt is called directly: this wraps every read.
// The clock is taken before the first attempt only when the wait is limited.
std::int64_t HoldWaitStart(const TableState& t);
// After an attempt answered 43 with the hold still requested: false (and
// the one-shot requests cleared) when the limit has passed, else true after
// the pause between attempts.
bool HoldWaitGoesOn(TableState& t, std::int64_t start);
template <class Attempt>
int WithHoldWait(TableState& t, Attempt&& attempt) {
  const std::int64_t start = HoldWaitStart(t);
  for (;;) {
    const int r = attempt();
    if (r != kErrHeld || (t.op_flags & kFlagHoldRequested) == 0) return r;
    if (!HoldWaitGoesOn(t, start)) return kErrHeld;
  }
}

// ---- queries ----
std::string PositionFile(const TableState& t);
std::string PositionKey(TableState& t, int key);
std::uint32_t CountRecords(TableState& t);
std::uint32_t CountKeyEntries(TableState& t, int key);

// ---- helpers shared with memos, the check and the writer ----
// True when the entry belongs to table `table`, kind byte `kind`.
bool InFamily(const format::Entry& e, std::uint32_t table, std::uint8_t kind);
// Key part of the key entry for `record` (ANSI image) and record number.
format::Bytes KeyEntryKeyFromRecord(const TableState& t, int key, format::ByteView record,
                                    std::uint32_t record_number);
// The same into *out, reusing its buffer.
void KeyEntryKeyInto(const TableState& t, int key, format::ByteView record, std::uint32_t record_number,
                     format::Bytes* out);
// Releases the held record, if any (every read does this first).
void ReleaseHeld(TableState& t);

}  // namespace engine::read
