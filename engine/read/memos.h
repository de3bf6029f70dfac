// Memo and blob buffers of an open table: loading them from their chunks
// when a record is read, and the buffer operations (BLOB_YIELD, BLOB_TAKE,
// BLOB_SIZE, BLOB_SET_PROP, BLOB_GET_PROP). Memo numbers in the operations
// are 1-based positions in the declaration.
#pragma once

#include <cstdint>
#include <string>

#include "engine/read/table_state.h"

namespace engine::read {

inline constexpr std::size_t kMaxBlobSize = 0x28000000;  // 671088640 bytes

// Creates the memo states (text memos: declared size of spaces).
void AllocateMemoStates(TableState& t);
// Loads every memo and blob of the current record, or, after NOMEMO, leaves
// them and notes that they were not loaded.
void LoadMemosUnlessSkipped(TableState& t);
void LoadMemos(TableState& t, std::uint32_t record);
// Under watch: every text memo gets its shadow buffer.
void PrepareWatch(TableState& t);
// After the reads and writes that replace the record: accessed flags cleared.
void ClearBlobAccess(TableState& t);
// CLEAR: text memos to spaces; blobs emptied when `fill` is 0.
void ClearMemos(TableState& t, int fill);

// memo: 1-based. Each returns an error number (33/35 for a bad memo number? no: 80).
int BlobSize(const TableState& t, int memo, std::int64_t* size);
int BlobYield(TableState& t, int memo, std::int64_t first, std::int64_t last, std::string* out);
int BlobTake(TableState& t, int memo, std::int64_t first, std::int64_t last, const std::string& data);
int MemoGetProperty(const TableState& t, const void* table_ref, int memo, int property, std::string* out);
int MemoSetProperty(TableState& t, int memo, int property, const std::string& value);

}  // namespace engine::read
