// The operation check applied to the state flags word before an operation
// runs, and the update of the word after it.
#pragma once

#include <cstdint>

#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::read {

// 0, or the error that refuses the operation: 92 while a deferred build
// runs; then missing open (37), key usable (46; 76 for an unknown key),
// positioned or current record (33); present open (52), transaction (56).
int CheckOperation(int code, const TableState& t, const FileObject& file, const OperationArgs& args);

// Sets and clears the bits of the word the operation and its result decide.
void UpdateStateFlags(int code, int error, TableState* t, FileObject& file);

bool IsPositioning(int code);
// The reads and writes after which the blobs' accessed flags are cleared.
bool ClearsBlobAccess(int code);

}  // namespace engine::read
