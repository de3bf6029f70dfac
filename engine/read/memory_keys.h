// Indexes declared without components (key attribute bit 6) get their
// components when they are built, and their entries live in a file context
// of their own that has no physical file: nothing of them is ever written to
// the table file, and closing the table discards them. Until it is built
// such a key cannot be used (46).
//
// The readers find a key's entries through KeyFile: the table's own file,
// or the in-memory context of a built index without components.
#pragma once

#include <memory>

#include "engine/read/file_context.h"
#include "engine/read/table_state.h"

namespace engine::read {

// The in-memory context of key `key`, or nullptr when its entries are in the
// table's file (or it is an index without components not built yet).
FileContext* MemoryKeyFile(const TableState& t, int key);

inline FileContext& KeyFile(TableState& t, int key) {
  FileContext* memory = MemoryKeyFile(t, key);
  return memory != nullptr ? *memory : *t.file;
}

// A context with no physical file behind it: it starts as an empty table
// file and only ever holds what is put into its cache.
std::unique_ptr<FileContext> NewMemoryFile();

// Installs (or, with nullptr, drops) the entries of key `key`.
void SetMemoryKeyFile(TableState& t, int key, std::unique_ptr<FileContext> file);

// At close: drops every in-memory key of the table, and the components its
// indexes without components were given, so that they must be built again.
void DropMemoryKeys(TableState& t);

}  // namespace engine::read
