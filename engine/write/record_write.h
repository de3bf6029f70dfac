// Record writing through the operation entry: ADD, APPEND, PUT,
// PUTfileptr and DELETE, with key maintenance, memo storing and the
// end-of-operation commit rule (write_operation.h).
#pragma once

#include <cstdint>

#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::write {

int AddRecord(read::TableState& t, read::FileObject& file, bool append);
int PutRecord(read::TableState& t, read::FileObject& file, std::uint32_t record, bool by_pointer);
int DeleteRecord(read::TableState& t, read::FileObject& file);

}  // namespace engine::write
