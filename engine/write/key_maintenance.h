// Key maintenance: keeping every key's entries and counter right as records
// are added, changed and deleted, with the duplicate check and its undo,
// the lazy (index-attribute and appended) keys that are only marked
// incomplete, and the duplicate queries.
//
// Invariant: after UpdateKeys returns 0, every maintained key holds exactly
// one entry per record that is not left out by the optional attribute, and
// its counter's count equals its number of entries. After 40 every key is
// as it was before the call.
#pragma once

#include <cstdint>

#include "engine/format/bytes.h"
#include "engine/format/entry.h"
#include "engine/format/entry_kinds.h"
#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::write {

// The key entry of key `k` for a record image (ANSI), or false when the
// record is left out of the key (optional key, all components blank).
bool KeyEntryOf(const read::TableState& t, std::size_t k, format::ByteView image, std::uint32_t record,
                format::Entry* out);

// The counter entry of the table (which = key number or kKindData); a
// missing counter reads as false. The counters follow the table's data
// entries, so the leaf of a cursor on the last records (`near`) often holds
// them: it is looked at before searching from the root.
bool ReadCounter(read::FileContext& c, std::uint32_t table, std::uint8_t which, format::CounterValue* out,
                 const read::Cursor* near = nullptr);
void WriteCounter(read::FileContext& c, std::uint32_t table, std::uint8_t which, const format::CounterValue& v,
                  const read::Cursor* near = nullptr);

// Adds `delta` to the counter's count (not below 0), in one search; false
// when the counter is missing.
bool AdjustCount(read::FileContext& c, std::uint32_t table, std::uint8_t which, int delta,
                 const read::Cursor* near = nullptr);

// The smaller of two completeness markers (0 = complete, so never smaller).
std::uint32_t LowerMarker(std::uint32_t x, std::uint32_t y);

// Updates keys 0..key_count-1 from the old image (or none) to the new image
// (or none) for record r. `append` only marks keys incomplete. 0 or 40.
int UpdateKeys(read::TableState& t, const format::Bytes* new_image, const format::Bytes* old_image,
               std::uint32_t r, bool append, std::size_t key_count);

// DUPLICATEkey: 1 when the record buffer's value for key k is held by
// another record than the current one.
int DuplicateKey(read::TableState& t, const format::Bytes& record, std::size_t k);

}  // namespace engine::write
