// Whole-table operations: CREATE (replacing only the named table of the
// file), EMPTY, REMOVE, COPY and RENAME, STREAM and FLUSH, and the pieces
// they share: deleting every entry of a table number and writing a fresh
// definition with its counters.
#pragma once

#include <cstdint>
#include <string>

#include "engine/format/collation.h"
#include "engine/read/file_context.h"
#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::write {

// Removes every entry whose key part starts with `table` (data, keys,
// counters, definition, locale, memos); the TableNameEntry stays.
void DeleteTableEntries(read::FileContext& c, std::uint32_t table);
// The definition chunks and zero counters (data and one per key).
void WriteDefinitionAndCounters(read::FileContext& c, std::uint32_t table, const format::TableDefinition& def);
// Replaces the table's stored definition chunks by those of `def`.
void RewriteDefinition(read::FileContext& c, std::uint32_t table, const format::TableDefinition& def);
void WriteLocale(read::FileContext& c, std::uint32_t table, bool oem, const format::CollationBlock& collation);

int CreateTable(read::TableState& t, read::FileObject& file);
int EmptyTable(read::TableState& t, read::FileObject& file);
int RemoveTable(read::TableState& t, read::FileObject& file);
// COPY (rename = false) or RENAME of the closed table to `target`.
int CopyTable(read::TableState& t, read::FileObject& file, const std::string& target, bool rename);
int StreamTable(read::TableState& t, read::FileObject& file);
int FlushStream(read::TableState& t, read::FileObject& file);

}  // namespace engine::write
