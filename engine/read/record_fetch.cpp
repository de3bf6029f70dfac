/*
 * Turns a found entry into the caller's record. FetchRecord resolves a key entry to its data
 * entry, takes a hold when requested, copies and converts the image, and updates the table's read
 * state. ReadRecordImage reads a data record by number without touching those buffers. An image
 * whose size differs from the descriptor's record length, or an entry whose record number cannot
 * be read, throws CorruptionError.
 */
#include "engine/read/record_fetch.h"

#include <algorithm>
#include <array>

#include "engine/format/entry_kinds.h"
#include "engine/format/oem.h"
#include "engine/read/codes.h"
#include "engine/read/memos.h"

namespace engine::read {
namespace {

using format::Entry;

[[noreturn]] void Corrupt(format::InternalCode c) { throw format::CorruptionError(c); }

// The record number comes from the data entry itself or from a key entry; a failing code throws.
std::uint32_t RecordOf(const Entry& e) {
  std::uint32_t record = 0;
  format::InternalCode c = format::KindOf(e.key()) == format::EntryKind::kData
                               ? format::DataEntryRecord(e, &record)
                               : format::KeyEntryRecord(e, &record);
  if (!format::Ok(c)) Corrupt(c);
  return record;
}

// The search key of data record `record` (as format::DataKey builds it),
// without a heap buffer: this runs for every record read.
std::array<std::uint8_t, format::kTablePrefix + 4> DataSearchKey(std::uint32_t table, std::uint32_t record) {
  // The table number is stored big-endian in the first four bytes, the kind byte at index 4, and
  // the record number big-endian from kTablePrefix on.
  std::array<std::uint8_t, format::kTablePrefix + 4> k{};
  format::StoreU32Be(k.data(), table);
  k[4] = format::kKindData;
  format::StoreU32Be(k.data() + format::kTablePrefix, record);
  return k;
}

void CheckImageSize(const TableState& t, const Entry& data) {
  if (data.data().size() != t.desc.record_length)
    throw format::CorruptionError(static_cast<format::InternalCode>(kCodeRecordSize));
}

}  // namespace

bool ReadRecordImage(TableState& t, std::uint32_t record, format::Bytes* image) {
  Entry data;
  // A missing record returns false and leaves image untouched.
  if (!t.file->FindExact(format::DataKey(t.table_number, record), &data, &t.data_cursor)) return false;
  CheckImageSize(t, data);
  image->assign(data.data().begin(), data.data().end());
  // Conversion works in place on the copy, not on the cached page.
  if (t.oem) format::ConvertRecordStrings(t.def, format::OemDirection::kToAnsi, image->data(), image->size());
  return true;
}

int FetchRecord(TableState& t, FileObject& file, const Entry& found) {
  // The record is copied straight from the cached page: nothing may access
  // a page between the search and the copy.
  format::ByteView data = found.data();
  const std::uint32_t record = RecordOf(found);
  // For a key entry, data is repointed to the bytes of the matching data entry; if there is no
  // data entry, the result is kErrNotFound.
  if (format::KindOf(found.key()) != format::EntryKind::kData) {
    const auto key = DataSearchKey(t.table_number, record);
    if (!t.file->FindExactData(key, &data, &t.data_cursor)) return kErrNotFound;
  }
  if (t.op_flags & kFlagHoldRequested) {
    // The hold is taken before the size check and the copy, so a record that cannot be locked
    // returns kErrHeld with the buffers unchanged.
    if (t.file->locks().LockRecord(record) != kOk) return kErrHeld;
    t.op_flags |= kFlagHeld;
    t.held_record = record;
  }
  if (data.size() != t.desc.record_length)
    throw format::CorruptionError(static_cast<format::InternalCode>(kCodeRecordSize));
  file.record.assign(data.begin(), data.end());
  if (t.oem)
    format::ConvertRecordStrings(t.def, format::OemDirection::kToAnsi, file.record.data(), file.record.size());
  // last_read keeps the ANSI image, the same bytes the caller receives.
  t.last_read = file.record;
  t.current_record = record;
  if (t.op_flags & kFlagWatchRequested) {
    t.op_flags |= kFlagWatched;
    PrepareWatch(t);
  } else {
    // A read without a watch request clears any earlier watch mark.
    t.op_flags &= ~kFlagWatched;
  }
  return kOk;
}

}  // namespace engine::read
