// Opening and closing a table: naming, the physical file, header
// validation, the table's name entry, verifying or reading the stored
// definition, buffers and the locale.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/read/file_object.h"
#include "engine/read/table_state.h"
#include "engine/read/write_side.h"

namespace engine::read {

// Takes the names from the file object unless set through properties.
void TakeNamesFromFileObject(TableState& t, const FileObject& file);

// Applies the "/"-separated open-time switches of a driver option string
// that the reading half knows (DecimalCheck); the reading half alone uses it.
void ApplyDriverOptions(TableState& t, const std::string& options);

// OPEN / SHARE: 0, 2, 3, 5, 36, 45, 47, or 90 (damage; the code is thrown).
int OpenTable(TableState& t, FileObject& file, int mode);
// CLOSE: writes what is pending (through the table's writing half), then releases
// everything; the last user closes the physical file. Returns 0 or the
// error of that final commit (the table is closed either way).
int CloseTable(TableState& t, FileObject& file);

// Commits what an open table left pending (stream mode, a view) through its
// writing half, unless damage was found (also used when a table state goes
// away without CLOSE). 0 or the commit error.
int CommitBeforeClose(TableState& t);

// The table names of an open file context, in stored order.
std::vector<std::string> ListTableNames(FileContext& file);

// Builds the table state for a file object (descriptors from the
// declaration), joined to `side` for its life. 0, 47 (error published), 75 or 8.
int CreateTableState(FileObject& file, const WriteSide& side);

}  // namespace engine::read
