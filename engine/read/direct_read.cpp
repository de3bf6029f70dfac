// Direct reads (GETfilekey, GETfileptr, GETkeyptr, REGETfile, REGETkey),
// the hold wait loop, position queries and the counters.
#include <chrono>
#include <thread>

#include "engine/format/entry_kinds.h"
#include "engine/read/codes.h"
#include "engine/read/memos.h"
#include "engine/read/memory_keys.h"
#include "engine/read/reader_lease.h"
#include "engine/read/reading.h"
#include "engine/read/record_fetch.h"

namespace engine::read {
namespace {

using format::Bytes;
using format::ByteView;
using format::Entry;

// Fetches the record the entry names. On kErrHeld it returns before clearing the one-shot flags,
// so the hold request stays in force for another try; HoldWaitGoesOn clears them once the limit
// runs out. On success the memos are loaded, and on any other result the flags are cleared.
int FetchAndLoad(TableState& t, FileObject& file, const Entry& found) {
  const int r = FetchRecord(t, file, found);
  if (r == kErrHeld) return r;
  if (r == kOk) LoadMemosUnlessSkipped(t);
  t.op_flags &= ~kOneShotFlags;
  return r;
}

// Also true for an empty string, so an empty or blank position string counts as no position.
bool AllSpaces(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Built once: a function-local static lambda that reads the steady clock in milliseconds and
// divides by 10, giving hundredths of a second (12345 ms reads as 1234).
HundredthsClock& EngineClock() {
  static HundredthsClock clock = [] {
    using namespace std::chrono;
    return static_cast<std::int64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 10);
  };
  return clock;
}

// A start time is taken only when a hold was requested and hold_seconds is non-negative. Otherwise
// 0 is returned and HoldWaitGoesOn never times out, because it checks hold_seconds >= 0 before
// comparing.
std::int64_t HoldWaitStart(const TableState& t) {
  const bool limited = (t.op_flags & kFlagHoldRequested) != 0 && t.hold_seconds >= 0;
  return limited ? EngineClock()() : 0;
}

// Widening hold_seconds to 64 bits before multiplying keeps the limit from overflowing. Example:
// hold_seconds 2, start 1000 and now 1201 gives 200 < 201, so the wait ends and false is returned.
// Otherwise it sleeps 1 ms and returns true.
bool HoldWaitGoesOn(TableState& t, std::int64_t start) {
  // The hold is still requested, so the limit is the one seen at the start.
  if (t.hold_seconds >= 0 && static_cast<std::int64_t>(t.hold_seconds) * 100 < EngineClock()() - start) {
    t.op_flags &= ~kOneShotFlags;
    return false;
  }
  // The holder's commit may wait for a reader byte this process leases.
  ReleaseReaderLeases();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Builds the search key from the caller's record buffer, with record number 0, and looks it up in
// that key's file through the key's own cursor.
int GetFileKey(TableState& t, FileObject& file, int key) {
  ReleaseHeld(t);
  const KeyDesc& k = t.desc.keys[key];
  // Scratch buffers of the table: a join reads by key for every row.
  Bytes& search = t.scratch_key;
  KeyEntryKeyInto(t, key, file.record, 0, &search);
  Entry& found = t.scratch_candidate;
  bool ok;
  if (k.AllowsDuplicates()) {
    // The first record with that value: the least entry after (value, 0),
    // accepted when its key part less the record number is the value.
    ok = KeyFile(t, key).FindNext(search, &found, &t.key_cursors[key]) &&
         InFamily(found, t.table_number, static_cast<std::uint8_t>(key)) &&
         found.key().size() == search.size() &&
         std::equal(search.begin(), search.end() - 4, found.key().begin());
  } else {
    // A unique key stores no record number in its entry key, so the entry must match exactly.
    ok = KeyFile(t, key).FindExact(search, &found, &t.key_cursors[key]);
  }
  // A miss clears the one-shot flags here, because FetchAndLoad is never reached.
  if (!ok) {
    t.op_flags &= ~kOneShotFlags;
    return kErrNotFound;
  }
  return FetchAndLoad(t, file, found);
}

// Record numbers are stored as 32-bit values, so zero, negative values and anything above
// 0xFFFFFFFF cannot name a record and are reported as not found.
int GetFilePointer(TableState& t, FileObject& file, std::int64_t pointer) {
  ReleaseHeld(t);
  Entry& found = t.scratch_candidate;
  if (pointer <= 0 || pointer > 0xFFFFFFFFll) {
    t.op_flags &= ~kOneShotFlags;
    return kErrNotFound;
  }
  // The data entry key is the table prefix (big-endian table number, then the data kind at byte 4)
  // followed by the big-endian record number.
  std::uint8_t search[format::kTablePrefix + 4];
  format::StoreU32Be(search, t.table_number);
  search[4] = format::kKindData;
  format::StoreU32Be(search + format::kTablePrefix, static_cast<std::uint32_t>(pointer));
  if (!t.file->FindExact(ByteView(search, sizeof search), &found, &t.data_cursor)) {
    t.op_flags &= ~kOneShotFlags;
    return kErrNotFound;
  }
  return FetchAndLoad(t, file, found);
}

// Only the first 4 bytes are read, as a big-endian record number; any bytes after them are
// ignored. A PositionKey string therefore also works here.
int RegetFile(TableState& t, FileObject& file, const std::string& position) {
  if (position.size() < 4 || AllSpaces(position)) return kErrNotFound;
  return GetFilePointer(t, file, format::LoadU32Be(reinterpret_cast<const std::uint8_t*>(position.data())));
}

// The position must hold the 4-byte record number followed by the key's encoded value of ValueSize
// bytes. The entry is rebuilt from both and must exist and name the same record, so a position
// taken before the record's key value changed yields not found.
int RegetKey(TableState& t, FileObject& file, int key, const std::string& position) {
  ReleaseHeld(t);
  const std::size_t value_size = t.key_specs[key].ValueSize();
  if (position.size() < 4 + value_size || AllSpaces(position)) {
    t.op_flags &= ~kOneShotFlags;
    return kErrNotFound;
  }
  const auto* p = reinterpret_cast<const std::uint8_t*>(position.data());
  const std::uint32_t record = format::LoadU32Be(p);
  const bool dups = t.desc.keys[key].AllowsDuplicates();
  Bytes search = format::KeyEntryKey(t.table_number, static_cast<std::uint8_t>(key), ByteView(p + 4, value_size),
                                     dups, record);
  Entry found;
  std::uint32_t found_record = 0;
  if (!KeyFile(t, key).FindExact(search, &found, &t.key_cursors[key]) ||
      !format::Ok(format::KeyEntryRecord(found, &found_record)) || found_record != record) {
    t.op_flags &= ~kOneShotFlags;
    return kErrNotFound;
  }
  return FetchAndLoad(t, file, found);
}

// Example: current_record 258 becomes the bytes 00 00 01 02.
std::string PositionFile(const TableState& t) {
  std::string out(4, '\0');
  format::StoreU32Be(reinterpret_cast<std::uint8_t*>(out.data()), t.current_record);
  return out;
}

// The key value is encoded from last_read, the image of the last record read, using the table's
// collation and OEM setting. A failed encoding throws as corruption.
std::string PositionKey(TableState& t, int key) {
  Bytes value;
  if (format::InternalCode c = format::EncodeKeyValue(t.key_specs[key], t.last_read, t.collation, t.oem, &value);
      !format::Ok(c))
    throw format::CorruptionError(c);
  std::string out = PositionFile(t);
  out.append(value.begin(), value.end());
  return out;
}

namespace {
// which is the data kind for the record count, or a key number for that key's entry count. A
// missing counter entry counts as 0, and a damaged one throws.
std::uint32_t Counter(TableState& t, std::uint8_t which) {
  Entry e;
  // An in-memory key keeps its counter beside its entries (no shared cursor).
  FileContext* memory = MemoryKeyFile(t, which);
  const bool found = memory != nullptr ? memory->FindExact(format::CounterKey(t.table_number, which), &e)
                                       : t.file->FindExact(format::CounterKey(t.table_number, which), &e,
                                                           &t.counter_cursor);
  if (!found) return 0;
  std::uint8_t w = 0;
  format::CounterValue v;
  if (format::InternalCode c = format::ParseCounter(e, &w, &v); !format::Ok(c)) throw format::CorruptionError(c);
  return v.count;
}
}  // namespace

// Both counts read stored counters and do not walk any entries.
std::uint32_t CountRecords(TableState& t) { return Counter(t, format::kKindData); }
std::uint32_t CountKeyEntries(TableState& t, int key) { return Counter(t, static_cast<std::uint8_t>(key)); }

}  // namespace engine::read
