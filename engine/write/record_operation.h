// One writing operation on an open table: start write, the body, and the
// end-of-operation rule: in stream mode the changes stay in memory while
// the file has fewer than 40 dirty pages and fewer than 5000 operations
// were counted; otherwise the file is committed now. Damage thrown by the
// body drops the uncommitted changes before it unwinds to the entry, so a
// failed operation never leaves half its entries to a later commit.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::write {

inline constexpr std::size_t kStreamDirtyPages = 40;
inline constexpr std::uint32_t kStreamOperations = 5000;

int RunWrite(read::TableState& t, read::FileObject& file, const std::function<int()>& body);

// The end-of-operation rule alone (also after reads of a streaming table).
int EndOfOperation(read::TableState& t, read::FileObject& file, int result);

// FLUSH: commits the table's file now. 0 or the commit's error.
int FlushTable(read::TableState& t, read::FileObject& file);

// Operations counted since the last commit of a table in stream mode.
std::uint32_t StreamCount(const read::TableState& t);

}  // namespace engine::write
