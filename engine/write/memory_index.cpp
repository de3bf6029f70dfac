/*
 * Builds the entries of a key declared without components into an in-memory context of its own.
 * BuildMemoryIndex first drops the key's old context, components and spec, then derives a spec
 * from the new components. It passes every data record's item through SortKeyItems and the
 * external sort, and inserts the sorted items into the new context followed by a counter entry.
 * Only after that does it install the components, spec and context on the table state.
 */
#include "engine/write/memory_index.h"

#include <cmath>

#include "engine/format/entry_kinds.h"
#include "engine/format/key_encoding.h"
#include "engine/format/oem.h"
#include "engine/read/codes.h"
#include "engine/read/memory_keys.h"
#include "engine/write/external_sort.h"
#include "engine/write/key_maintenance.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {

using format::ByteView;
using format::Bytes;
using format::Entry;

namespace {

int Percent(std::uint64_t done, std::uint64_t to_index) {
  // With no records, or none read yet, the figure is 0 instead of a division; 1 done of 3 rounds
  // to 33.
  if (done == 0 || to_index == 0) return 0;
  return static_cast<int>(std::lround(100.0 * static_cast<double>(done) / static_cast<double>(to_index)));
}

}  // namespace

int BuildMemoryIndex(read::TableState& t, read::FileObject& file, std::size_t k,
                     const std::vector<read::KeyComponentDesc>& components, const BuildOptions& options) {
  // The old entries and components go first: whatever happens below, the
  // key is either built anew or not usable.
  read::SetMemoryKeyFile(t, static_cast<int>(k), nullptr);
  t.desc.keys[k].components.clear();
  t.key_specs[k] = format::KeySpec{};
  t.key_cursors[k].Reset();

  format::TableDefinition def = t.def;
  def.keys[k].components.clear();
  std::uint32_t total = 0;
  for (const read::KeyComponentDesc& c : components) {
    def.keys[k].components.push_back(
        format::KeyComponentDef{static_cast<std::uint16_t>(c.field), static_cast<std::uint16_t>(c.direction)});
    total += t.desc.fields[c.field].size;
  }
  // The component field sizes together must fit in a key value; otherwise the result is 76.
  if (total > format::kMaxKeyValueSize) return read::kErrBadIndexString;
  format::KeySpec spec;
  if (!format::Ok(format::KeySpecFromDefinition(def, k, &spec))) return read::kErrBadIndexString;

  const read::KeyDesc& key = t.desc.keys[k];
  const auto which = static_cast<std::uint8_t>(k);
  std::unique_ptr<read::FileContext> memory = read::NewMemoryFile();
  read::FileContext& m = *memory;
  if (int r = StartWrite(m); r != read::kOk) return r;
  EnsureRoot(m);

  // Read every data record of the table into the sort.
  read::FileContext& c = *t.file;
  format::CounterValue records;
  // The data counter's count is the denominator of the progress figure.
  ReadCounter(c, t.table_number, format::kKindData, &records);
  const std::size_t value_size = spec.ValueSize();
  // Each sort item is the encoded value followed by a 4-byte big-endian record number, which is
  // read back below.
  ExternalSort sort(value_size + 4, options.sort_memory != 0 ? options.sort_memory : kSortMemoryLimit);
  if (int result = SortKeyItems(t, file, key, spec, 0, options,
                                [&](std::uint64_t done) { return Percent(done, records.count); }, &sort);
      result != read::kOk)
    return result;
  if (!sort.Finish()) return SortFailed(c, sort.error());

  // Insert in key order; a unique key drops a value held by another record.
  std::uint32_t inserted = 0;
  bool duplicate = false;
  read::Cursor cursor;
  Entry entry, existing;
  // Take answers null at the end and also after a sort failure, hence the error check after the
  // loop.
  while (const std::uint8_t* next = sort.Take()) {
    const std::uint32_t r = format::LoadU32Be(next + value_size);
    if (format::InternalCode code = format::MakeKeyEntry(t.table_number, which, ByteView(next, value_size),
                                                         key.AllowsDuplicates(), r, &entry);
        !format::Ok(code))
      Corrupt(code);
    // An entry already present drops the item; the build still runs to the end and then reports
    // 40.
    if (m.FindExact(entry.key(), &existing)) {
      duplicate = true;
      continue;
    }
    // The items arrive in key order, so each one is inserted at the cursor.
    InsertAtCursor(m, cursor, entry);
    ++inserted;
  }
  if (sort.error() != 0) return SortFailed(c, sort.error());
  // The counter holds the inserted count and marker 0, so the key reads as complete.
  Insert(m, format::MakeCounterEntry(t.table_number, which, inserted, 0));
  // Never committed: the entries stay in the context's cache.
  EndWrite(m);

  // The components and spec are set only here, so any earlier return leaves the key without
  // components and unbuilt.
  t.desc.keys[k].components = components;
  t.key_specs[k] = spec;
  read::SetMemoryKeyFile(t, static_cast<int>(k), std::move(memory));
  return duplicate ? read::kErrDuplicateKey : read::kOk;
}

}  // namespace engine::write
