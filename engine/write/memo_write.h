// Storing the memos and blobs of a record as MemoChunk entries: one run of
// chunks per memo (T 0xFC RecNo memo seq), 256 value bytes per chunk for a
// text memo, 10240 for a blob whose first chunk starts with the blob's
// total size (u32, little-endian, as the reader takes it).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/read/table_state.h"

namespace engine::write {

// The chunks of memo `m` (0-based) as they are stored: a text memo's buffer
// with trailing spaces removed, a blob's contents; converted to OEM when
// the table keeps OEM text and the memo is not binary.
std::vector<format::Bytes> MemoChunksOf(const read::TableState& t, std::size_t m);

// A new record: every chunk of every memo.
void InsertMemos(read::TableState& t, std::uint32_t record);
// A changed record: chunks equal to the stored ones stay in place, the
// others are replaced, surplus stored chunks are removed.
void RewriteMemos(read::TableState& t, std::uint32_t record);
// Every stored chunk of the record.
void RemoveMemos(read::TableState& t, std::uint32_t record);
// Under watch: true when a loaded text memo's stored chunks differ from
// the value kept when the record was read.
bool MemosChanged(read::TableState& t, std::uint32_t record);

}  // namespace engine::write
