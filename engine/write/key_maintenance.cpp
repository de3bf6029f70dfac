/*
 * Keeps key entries and their counters in step with record writes. KeyEntryOf turns a record image
 * into one key's entry. UpdateKeys applies the difference between an old and a new image to each
 * key in turn. The counter helpers read and rewrite each key's counter entry, which holds the
 * entry count and the completeness marker. Index-attribute keys, and every key on append, only
 * lower that marker and leave their entries alone. A duplicate in a unique key is undone by
 * calling UpdateKeys again with the images swapped.
 */
#include "engine/write/key_maintenance.h"

#include "engine/format/key_encoding.h"
#include "engine/read/codes.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {

using format::ByteView;
using format::Bytes;
using format::Entry;

bool KeyEntryOf(const read::TableState& t, std::size_t k, ByteView image, std::uint32_t record, Entry* out) {
  const read::KeyDesc& key = t.desc.keys[k];
  const format::KeySpec& spec = t.key_specs[k];
  // An optional key whose components are all blank gets no entry; callers read false as nothing to
  // add or remove.
  if ((key.attributes & format::KeyDef::kOptional) && format::IsBlankKey(spec, image)) return false;
  Bytes value;
  // A failure to encode the value or build the entry goes to Corrupt, not to a result code.
  if (format::InternalCode c = format::EncodeKeyValue(spec, image, t.collation, t.oem, &value); !format::Ok(c))
    Corrupt(c);
  if (format::InternalCode c = format::MakeKeyEntry(t.table_number, static_cast<std::uint8_t>(k), value,
                                                    key.AllowsDuplicates(), record, out);
      !format::Ok(c))
    Corrupt(c);
  return true;
}

namespace {

// A counter's key part (T 0xF6 which) without an allocation: counters are
// looked up on every record written.
struct CounterKeyBytes {
  // The layout is the big-endian table number, then the counter kind byte, then the key number.
  std::uint8_t bytes[format::kTablePrefix + 1];
  CounterKeyBytes(std::uint32_t table, std::uint8_t which) {
    format::StoreU32Be(bytes, table);
    bytes[4] = format::kKindCounter;
    bytes[5] = which;
  }
  ByteView view() const { return ByteView(bytes, sizeof bytes); }
};

}  // namespace

bool ReadCounter(read::FileContext& c, std::uint32_t table, std::uint8_t which, format::CounterValue* out,
                 const read::Cursor* near) {
  const LeafEntry at = FindForChange(c, CounterKeyBytes(table, which).view(), near);
  if (!at) return false;
  std::uint8_t w = 0;
  if (format::InternalCode code = format::ParseCounter(*at.entry, &w, out); !format::Ok(code)) Corrupt(code);
  return true;
}

void WriteCounter(read::FileContext& c, std::uint32_t table, std::uint8_t which, const format::CounterValue& v,
                  const read::Cursor* near) {
  const Entry fresh = format::MakeCounterEntry(table, which, v.count, v.lowest_unindexed);
  // A counter keeps its key and size: it changes in place, one descent.
  if (const LeafEntry at = FindForChange(c, fresh.key(), near); at && at.entry->size() == fresh.size()) {
    ReplaceData(c, at, fresh.data());
    return;
  }
  // Otherwise any old entry is removed before the new one goes in, so the tree never holds two
  // counters under one key.
  if (Entry old; c.FindExact(fresh.key(), &old)) Remove(c, fresh.key());
  Insert(c, fresh);
}

bool AdjustCount(read::FileContext& c, std::uint32_t table, std::uint8_t which, int delta,
                 const read::Cursor* near) {
  const LeafEntry at = FindForChange(c, CounterKeyBytes(table, which).view(), near);
  if (!at) return false;
  std::uint8_t w = 0;
  format::CounterValue v;
  if (format::InternalCode code = format::ParseCounter(*at.entry, &w, &v); !format::Ok(code)) Corrupt(code);
  // A decrease larger than the count leaves the counter as it is and still answers true; count 2
  // with delta -3 stays 2.
  if (delta < 0 && v.count < static_cast<std::uint32_t>(-delta)) return true;
  v.count = static_cast<std::uint32_t>(static_cast<std::int64_t>(v.count) + delta);
  // The data part as MakeCounterEntry lays it out: u32le count, u32le marker.
  std::uint8_t data[8];
  format::StoreU32Le(data, v.count);
  format::StoreU32Le(data + 4, v.lowest_unindexed);
  // If the stored data is not that 8-byte layout, WriteCounter rewrites the whole entry instead of
  // patching it.
  if (at.entry->data().size() != sizeof data) {
    WriteCounter(c, table, which, v, near);
  } else {
    ReplaceData(c, at, ByteView(data, sizeof data));
  }
  return true;
}

std::uint32_t LowerMarker(std::uint32_t x, std::uint32_t y) {
  // 0 means complete, so it yields to any real marker: (0,7) gives 7, (5,3) gives 3, (5,0) gives
  // 5.
  if (x == 0) return y;
  if (y != 0 && y < x) return y;
  return x;
}

namespace {

// The record number a stored key entry ends with.
std::uint32_t RecordOfKeyEntry(const Entry& e) {
  std::uint32_t r = 0;
  if (format::InternalCode c = format::KeyEntryRecord(e, &r); !format::Ok(c)) Corrupt(c);
  return r;
}

}  // namespace

int UpdateKeys(read::TableState& t, const Bytes* new_image, const Bytes* old_image, std::uint32_t r, bool append,
               std::size_t key_count) {
  read::FileContext& c = *t.file;
  // Keys go in order, and the undo relies on this: on a duplicate at key k, only keys 0..k-1 have
  // changed.
  for (std::size_t k = 0; k < key_count && k < t.desc.keys.size(); ++k) {
    const read::KeyDesc& key = t.desc.keys[k];
    if (key.WithoutComponents()) continue;  // held in memory only, built on demand
    const auto which = static_cast<std::uint8_t>(k);
    const bool lazy = (key.attributes & format::KeyDef::kIndex) || append;
    format::CounterValue counter;
    const bool have_counter = ReadCounter(c, t.table_number, which, &counter, &t.data_cursor);
    // Once a lazy key is incomplete from record m, records at m or above are left to the next
    // build. With marker 50, r=60 is skipped, while r=40 goes on to lower the marker to 40.
    if (lazy && counter.lowest_unindexed != 0 && r >= counter.lowest_unindexed) continue;

    Entry old_entry, new_entry;
    const bool has_old = old_image != nullptr && KeyEntryOf(t, k, *old_image, r, &old_entry);
    const bool has_new = new_image != nullptr && KeyEntryOf(t, k, *new_image, r, &new_entry);
    if (has_old && has_new && format::CompareKeys(old_entry.key(), new_entry.key()) == 0) continue;
    if (!has_old && !has_new) continue;

    if (lazy) {
      counter.lowest_unindexed = LowerMarker(counter.lowest_unindexed, r);
      WriteCounter(c, t.table_number, which, counter, &t.data_cursor);
      continue;
    }
    int change = 0;
    if (has_new) {
      // The duplicate check and the insertion are one search.
      if (!InsertIfAbsent(c, t.key_cursors[k], new_entry)) {
        // A key that allows duplicates should never meet an equal entry, so that case goes to
        // Corrupt.
        if (key.AllowsDuplicates()) Corrupt(format::InternalCode::kDuplicateEntry);
        // Put back what this call changed in the keys before k.
        UpdateKeys(t, old_image, new_image, r, append, k);
        return read::kErrDuplicateKey;
      }
      ++change;
    }
    if (has_old) {
      Entry existing;
      // Only an entry that names record r is removed; an equal value held by another record stays.
      if (c.FindExact(old_entry.key(), &existing) && RecordOfKeyEntry(existing) == r) {
        Remove(c, old_entry.key());
        --change;
      }
    }
    // The count changes only when the counter exists; a replaced value nets 0 and writes nothing.
    if (change != 0 && have_counter) {
      counter.count = static_cast<std::uint32_t>(static_cast<std::int64_t>(counter.count) + change);
      WriteCounter(c, t.table_number, which, counter, &t.data_cursor);
    }
  }
  return read::kOk;
}

int DuplicateKey(read::TableState& t, const Bytes& record, std::size_t k) {
  if (k >= t.desc.keys.size()) return 0;
  const read::KeyDesc& key = t.desc.keys[k];
  if (key.AllowsDuplicates() || key.WithoutComponents()) return 0;
  Entry probe;
  if (!KeyEntryOf(t, k, record, 0, &probe)) return 0;
  Entry existing;
  if (!t.file->FindExact(probe.key(), &existing)) return 0;
  // With no current record (0), any holder counts as another record. With current record 12, a
  // stored entry naming 12 gives 0 and one naming 8 gives 1.
  return RecordOfKeyEntry(existing) != t.current_record || t.current_record == 0 ? 1 : 0;
}

}  // namespace engine::write
