// Positioning and sequential reading (NEXT, PREVIOUS, SKIP, EOF, BOF).
#include <algorithm>

#include "engine/format/entry_kinds.h"
#include "engine/read/codes.h"
#include "engine/read/memos.h"
#include "engine/read/memory_keys.h"
#include "engine/read/reading.h"
#include "engine/read/record_fetch.h"

namespace engine::read {
namespace {

using format::Bytes;
using format::ByteView;
using format::Entry;

// Record-number suffix that sorts after every real record number, so a backward search on a
// duplicates-allowed key starts behind all entries of the same value.
constexpr std::uint32_t kLastRecordNumber = 0xFFFFFFFFu;

// The whole key becomes the search entry, so its key length is its byte count; has_search lets
// FindCandidate look for a candidate from it.
void SetSearch(TableState& t, ByteView key, SeqMode mode, int seq_key) {
  t.search.bytes.assign(key.begin(), key.end());  // reuses the buffer
  t.search.key_length = static_cast<std::uint16_t>(t.search.bytes.size());
  t.has_search = true;
  t.mode = mode;
  t.seq_key = seq_key;
}

ByteView SearchKey(const TableState& t) { return t.search.key(); }

// File modes and the first key-pointer read look among data records; every other mode looks in the
// family whose kind byte is the key number.
std::uint8_t FamilyKind(const TableState& t) {
  switch (t.mode) {
    case SeqMode::kRecordOrder:
    case SeqMode::kFileStart:
    case SeqMode::kFilePointer:
      return format::kKindData;
    case SeqMode::kKeyPointer:
      return format::kKindData;  // the first read looks for the data record
    default:
      return static_cast<std::uint8_t>(t.seq_key);
  }
}

// Least / greatest entry of a family, or the neighbour of the search entry.
bool Neighbour(TableState& t, ByteView key, bool forward, std::uint8_t kind, Entry* out, Cursor* cursor) {
  FileContext& f = KeyFile(t, kind);  // the data records' kind is never a key's
  const bool found = forward ? f.FindNext(key, out, cursor) : f.FindPrev(key, out, cursor);
  // A neighbour of another table or kind means the family has no more entries in that direction.
  return found && InFamily(*out, t.table_number, kind);
}

// The first entry is found forward from the bare prefix; the last is found backward from the
// prefix of the next kind, which sorts after every entry of this kind (for kind 2, backward from
// the prefix of kind 3).
bool FamilyEnd(TableState& t, std::uint8_t kind, bool first, Entry* out, Cursor* cursor) {
  if (first) return Neighbour(t, format::TablePrefix(t.table_number, kind), true, kind, out, cursor);
  return Neighbour(t, format::TablePrefix(t.table_number, static_cast<std::uint8_t>(kind + 1)), false, kind,
                   out, cursor);
}

// A kind beyond the key cursors gets no cursor.
Cursor* CursorFor(TableState& t, std::uint8_t kind) {
  if (kind == format::kKindData) return &t.data_cursor;
  if (kind < t.key_cursors.size()) return &t.key_cursors[kind];
  return nullptr;
}

bool ExactThenNeighbour(TableState& t, ByteView key, bool forward, std::uint8_t kind, Entry* out) {
  Cursor* cursor = CursorFor(t, kind);
  // An entry equal to the search key is itself the candidate; only when there is none is the
  // neighbour in the reading direction taken.
  if (KeyFile(t, kind).FindExact(key, out, cursor) && InFamily(*out, t.table_number, kind)) return true;
  return Neighbour(t, key, forward, kind, out, cursor);
}

// The candidate entry of the current mode.
bool FindCandidate(TableState& t, bool forward, Entry* out) {
  const std::uint8_t kind = FamilyKind(t);
  Cursor* cursor = CursorFor(t, kind);
  switch (t.mode) {
    case SeqMode::kRecordOrder:
    case SeqMode::kKeyOrder:
      // The search entry is the entry last read, so the candidate lies strictly after or before
      // it.
      return Neighbour(t, SearchKey(t), forward, kind, out, cursor);
    case SeqMode::kFileStart:
    case SeqMode::kKeyStart:
      // A forward read from a start mode takes the family's first entry, a backward read its last.
      return FamilyEnd(t, kind, forward, out, cursor);
    case SeqMode::kFilePointer:
      if (ExactThenNeighbour(t, SearchKey(t), forward, kind, out)) return true;
      // Reached only when neither the pointed-to record nor a neighbour in the reading direction
      // exists; the family's last entry is then taken.
      return FamilyEnd(t, kind, false, out, cursor);
    case SeqMode::kFileKey:
    case SeqMode::kKeyKey: {
      const KeyDesc& key = t.desc.keys[t.seq_key];
      if (key.AllowsDuplicates()) {
        // Among equal values a forward read starts before all of them, a
        // backward read after all of them.
        Bytes& k = t.scratch_search;
        k.assign(SearchKey(t).begin(), SearchKey(t).end());
        // The search key was built with a record number in its last four bytes; they are
        // overwritten with 0 forward or 0xFFFFFFFF backward.
        format::StoreU32Be(k.data() + k.size() - 4, forward ? 0 : kLastRecordNumber);
        return Neighbour(t, k, forward, kind, out, cursor);
      }
      return ExactThenNeighbour(t, SearchKey(t), forward, kind, out);
    }
    case SeqMode::kKeyExact:
      return ExactThenNeighbour(t, SearchKey(t), forward, kind, out);
    case SeqMode::kKeyPointer: {
      if (t.file->FindExact(SearchKey(t), out, &t.data_cursor) &&
          InFamily(*out, t.table_number, format::kKindData))
        return true;
      const auto k = static_cast<std::uint8_t>(t.seq_key);
      // When the pointed-to data record is missing, the read falls back to the last entry of the
      // key's family.
      return FamilyEnd(t, k, false, out, CursorFor(t, k));
    }
  }
  // Reached only for a mode outside the cases above.
  return false;
}

std::uint32_t RecordNumberOf(const Entry& e) {
  std::uint32_t record = 0;
  format::InternalCode c = format::KindOf(e.key()) == format::EntryKind::kData
                               ? format::DataEntryRecord(e, &record)
                               : format::KeyEntryRecord(e, &record);
  // An entry whose record number cannot be decoded stops the read with a CorruptionError.
  if (!format::Ok(c)) throw format::CorruptionError(c);
  return record;
}

// Step 5: the search entry follows the candidate; the mode becomes the
// mode the sequence continues in.
void Advance(TableState& t, const Entry& candidate, const format::Bytes* record_image) {
  switch (t.mode) {
    case SeqMode::kFileKey:
      // After the first key-ordered read of a file-key sequence, reading goes on in record order
      // from the found record's data key.
      SetSearch(t, format::DataKey(t.table_number, RecordNumberOf(candidate)), SeqMode::kRecordOrder, -1);
      return;
    case SeqMode::kKeyPointer:
      if (format::KindOf(candidate.key()) == format::EntryKind::kData) {
        Bytes image;
        const std::uint32_t record = RecordNumberOf(candidate);
        // The image just fetched is used when given; otherwise the record is read again, and a
        // missing record gives an image of zeros, so a key entry can always be built.
        if (record_image != nullptr) {
          image = *record_image;
        } else if (!ReadRecordImage(t, record, &image)) {
          image.assign(t.desc.record_length, 0);
        }
        SetSearch(t, KeyEntryKeyFromRecord(t, t.seq_key, image, record), SeqMode::kKeyOrder, t.seq_key);
        return;
      }
      // A key entry here came from the fallback to the family's end and continues through the
      // general rule below.
      break;
    default:
      break;
  }
  // File modes continue in record order with no key; all other modes continue in key order on the
  // same key.
  const SeqMode next = (t.mode == SeqMode::kRecordOrder || t.mode == SeqMode::kFileStart ||
                        t.mode == SeqMode::kFilePointer)
                           ? SeqMode::kRecordOrder
                           : SeqMode::kKeyOrder;
  SetSearch(t, candidate.key(), next,
            next == SeqMode::kKeyOrder ? t.seq_key : -1);
}

}  // namespace

bool InFamily(const Entry& e, std::uint32_t table, std::uint8_t kind) {
  const ByteView k = e.key();
  // Keys start with a four-byte big-endian table number followed by the kind byte at index 4.
  return k.size() >= format::kTablePrefix && format::TableNumberOf(k) == table && k[4] == kind;
}

void KeyEntryKeyInto(const TableState& t, int key, ByteView record, std::uint32_t record_number, Bytes* out) {
  // As format::KeyEntryKey lays it out: prefix, value, and for a
  // duplicates-allowed key the record number.
  out->resize(format::kTablePrefix);
  format::StoreU32Be(out->data(), t.table_number);
  (*out)[4] = static_cast<std::uint8_t>(key);
  if (format::InternalCode c = format::EncodeKeyValue(t.key_specs[key], record, t.collation, t.oem, out);
      !format::Ok(c))
    throw format::CorruptionError(c);
  // Appended big-endian, so entries with equal values sort by record number.
  if (t.desc.keys[key].AllowsDuplicates()) {
    const std::size_t at = out->size();
    out->resize(at + 4);
    format::StoreU32Be(out->data() + at, record_number);
  }
}

Bytes KeyEntryKeyFromRecord(const TableState& t, int key, ByteView record, std::uint32_t record_number) {
  Bytes k;
  KeyEntryKeyInto(t, key, record, record_number, &k);
  return k;
}

void ReleaseHeld(TableState& t) {
  // Nothing is unlocked unless a record is held.
  if ((t.op_flags & kFlagHeld) == 0) return;
  t.file->locks().UnlockRecord(t.held_record);
  t.op_flags &= ~kFlagHeld;
  t.held_record = 0;
}

int SetFile(TableState& t) {
  SetSearch(t, format::TablePrefix(t.table_number, format::kKindData), SeqMode::kFileStart, -1);
  return kOk;
}

int SetFilePointer(TableState& t, std::int64_t pointer) {
  // A pointer of zero or less reads as the start of the file.
  if (pointer <= 0) return SetFile(t);
  SetSearch(t, format::DataKey(t.table_number, static_cast<std::uint32_t>(pointer)), SeqMode::kFilePointer, -1);
  return kOk;
}

int SetFileKey(TableState& t, const FileObject& file, int key) {
  // Record number 0 here is only a placeholder; for a duplicates-allowed key FindCandidate
  // overwrites it before searching.
  SetSearch(t, KeyEntryKeyFromRecord(t, key, file.record, 0), SeqMode::kFileKey, key);
  return kOk;
}

int SetKey(TableState& t, int key) {
  SetSearch(t, format::TablePrefix(t.table_number, static_cast<std::uint8_t>(key)), SeqMode::kKeyStart, key);
  return kOk;
}

int SetKeyKey(TableState& t, const FileObject& file, int key) {
  // Built in a kept buffer: the report positions every range so.
  KeyEntryKeyInto(t, key, file.record, 0, &t.scratch_key);
  SetSearch(t, t.scratch_key, SeqMode::kKeyKey, key);
  return kOk;
}

int SetKeyPointer(TableState& t, int key, std::int64_t pointer) {
  // A pointer of zero or less starts at the beginning of the key.
  if (pointer <= 0) return SetKey(t, key);
  SetSearch(t, format::DataKey(t.table_number, static_cast<std::uint32_t>(pointer)), SeqMode::kKeyPointer, key);
  return kOk;
}

int SetKeyKeyPointer(TableState& t, const FileObject& file, int key, std::int64_t pointer) {
  // The pointer becomes the record number of the key entry, which is searched for exactly.
  SetSearch(t, KeyEntryKeyFromRecord(t, key, file.record, static_cast<std::uint32_t>(pointer)),
            SeqMode::kKeyExact, key);
  return kOk;
}

int ResetFile(TableState& t, const std::string& position) {
  // The position's first four bytes are a big-endian record number; a shorter position is refused.
  if (position.size() < 4) return kErrNotFound;
  const auto* p = reinterpret_cast<const std::uint8_t*>(position.data());
  SetSearch(t, format::DataKey(t.table_number, format::LoadU32Be(p)), SeqMode::kFilePointer, -1);
  return kOk;
}

int ResetKey(TableState& t, int key, const std::string& position) {
  const std::size_t value_size = t.key_specs[key].ValueSize();
  // A key position is a four-byte record number followed by the key's value; a value size of 10
  // needs at least 14 bytes.
  if (position.size() < 4 + value_size) return kErrNotFound;
  const auto* p = reinterpret_cast<const std::uint8_t*>(position.data());
  SetSearch(t,
            format::KeyEntryKey(t.table_number, static_cast<std::uint8_t>(key), ByteView(p + 4, value_size),
                                t.desc.keys[key].AllowsDuplicates(), format::LoadU32Be(p)),
            SeqMode::kKeyExact, key);
  return kOk;
}

int ReadSequential(TableState& t, FileObject& file, bool forward) {
  // The record held by the previous read is released before any new one is looked for.
  ReleaseHeld(t);
  Entry& candidate = t.scratch_candidate;
  for (;;) {
    // With no search entry or no candidate the read fails with kErrNotAvailable, and the one-shot
    // requests are dropped.
    if (!t.has_search || !FindCandidate(t, forward, &candidate)) {
      t.op_flags &= ~kOneShotFlags;
      return kErrNotAvailable;
    }
    const int r = FetchRecord(t, file, candidate);
    if (r == kErrHeld) return r;  // the one-shot requests stay for the retry
    if (r == kErrNotFound) {      // a key entry without its record: passed over
      Advance(t, candidate, nullptr);
      continue;
    }
    if (r != kOk) {
      t.op_flags &= ~kOneShotFlags;
      return r;
    }
    // The fetched record is passed on, so the key-pointer case builds its key entry without
    // reading the record again.
    Advance(t, candidate, &file.record);
    LoadMemosUnlessSkipped(t);
    t.op_flags &= ~kOneShotFlags;
    return kOk;
  }
}

// Moves the search entry without fetching records; it stops early when the sequence ends and still
// returns kOk, and a count of zero changes nothing.
int Skip(TableState& t, std::int64_t count) {
  const bool forward = count > 0;
  for (std::int64_t n = count < 0 ? -count : count; n > 0; --n) {
    Entry candidate;
    if (!t.has_search || !FindCandidate(t, forward, &candidate)) break;
    Advance(t, candidate, nullptr);
  }
  return kOk;
}

bool SequenceEnds(TableState& t, bool forward) {
  Entry candidate;
  // Probes for a candidate without calling Advance, so the search entry and mode stay as they
  // were.
  return !t.has_search || !FindCandidate(t, forward, &candidate);
}

}  // namespace engine::read
