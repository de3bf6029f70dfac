/*
 * Turns a record's in-memory memo and blob values into chunk entries and keeps the stored chunks
 * in step with them. MemoChunksOf gives one memo's chunk bytes. InsertMemos, RewriteMemos and
 * RemoveMemos use it, together with StoredChunks, to add, compare or delete a record's chunks.
 * StoredChunks collects the existing chunks with a prefix scan. MemosChanged rebuilds a text memo
 * from its stored chunks and compares it with the value kept at read time.
 */
#include "engine/write/memo_write.h"

#include <algorithm>
#include <map>

#include "engine/format/entry_kinds.h"
#include "engine/format/oem.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {

using format::Bytes;
using format::Entry;

std::vector<Bytes> MemoChunksOf(const read::TableState& t, std::size_t m) {
  const read::MemoDesc& desc = t.desc.memos[m];
  const read::MemoState& state = t.memos[m];
  Bytes value;
  if (desc.IsBlob()) {
    value = state.blob;
  } else {
    // Only the buffer up to the declared maximum counts, and trailing spaces are dropped, so an
    // all-blank memo stores no chunks.
    const std::size_t size = std::min<std::size_t>(desc.max_size, state.buffer.size());
    std::size_t end = size;
    while (end > 0 && state.buffer[end - 1] == ' ') --end;
    value.assign(state.buffer.begin(), state.buffer.begin() + static_cast<std::ptrdiff_t>(end));
  }
  if (t.oem && !desc.IsBinary()) format::AnsiToOem(value.data(), value.size());
  std::vector<Bytes> chunks;
  const std::size_t step = desc.IsBlob() ? format::kBlobChunkSize : format::kMemoChunkSize;
  // An empty value gives no chunks at all; an empty blob then has no size prefix either. A
  // 600-byte value with a step of 256 gives chunks of 256, 256 and 88 bytes.
  for (std::size_t at = 0; at < value.size(); at += step) {
    Bytes chunk;
    if (desc.IsBlob() && at == 0) {
      // The size prefix comes on top of a full step, so a blob's first chunk holds 4 bytes more
      // than the others.
      chunk.resize(4);
      format::StoreU32Le(chunk.data(), static_cast<std::uint32_t>(value.size()));
    }
    const std::size_t n = std::min(step, value.size() - at);
    chunk.insert(chunk.end(), value.begin() + static_cast<std::ptrdiff_t>(at),
                 value.begin() + static_cast<std::ptrdiff_t>(at + n));
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

namespace {

Entry ChunkEntry(const read::TableState& t, std::uint32_t record, std::size_t m, std::size_t seq, const Bytes& b) {
  Entry e;
  if (format::InternalCode c = format::MakeMemoChunk(t.table_number, record, static_cast<std::uint8_t>(m),
                                                     static_cast<std::uint16_t>(seq), b, &e);
      !format::Ok(c))
    Corrupt(c);
  return e;
}

// The stored chunks of a record: memo number -> chunks in sequence order.
std::map<std::uint8_t, std::vector<Entry>> StoredChunks(read::TableState& t, std::uint32_t record) {
  std::map<std::uint8_t, std::vector<Entry>> out;
  const Bytes prefix = format::MemoRecordPrefix(t.table_number, record);
  Bytes after = prefix;
  Entry e;
  // Each found key becomes the next `after`, so the loop walks the record's chunks and stops at
  // the first key outside the prefix.
  while (t.file->FindNext(after, &e)) {
    if (e.key().size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), e.key().begin())) break;
    format::MemoChunkKey k;
    if (format::InternalCode c = format::ParseMemoChunkKey(e, &k); !format::Ok(c)) Corrupt(c);
    after.assign(e.key().begin(), e.key().end());
    out[k.memo].push_back(e);
  }
  return out;
}

}  // namespace

void InsertMemos(read::TableState& t, std::uint32_t record) {
  for (std::size_t m = 0; m < t.desc.memos.size() && m < t.memos.size(); ++m) {
    const std::vector<Bytes> chunks = MemoChunksOf(t, m);
    for (std::size_t i = 0; i < chunks.size(); ++i)
      InsertAtCursor(*t.file, t.memo_cursor, ChunkEntry(t, record, m, i, chunks[i]));
  }
}

void RewriteMemos(read::TableState& t, std::uint32_t record) {
  auto stored = StoredChunks(t, record);
  for (std::size_t m = 0; m < t.desc.memos.size() && m < t.memos.size(); ++m) {
    const std::vector<Bytes> chunks = MemoChunksOf(t, m);
    // operator[] gives an empty run for a memo with no stored chunks, so all its chunks are
    // inserted.
    std::vector<Entry>& old = stored[static_cast<std::uint8_t>(m)];
    // Stored chunks are matched by sequence number: a chunk run is dense
    // from 0, so the i-th stored chunk is sequence i.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      if (i < old.size()) {
        const format::ByteView d = old[i].data();
        // A chunk with identical bytes stays in place; any other is removed and reinserted under
        // the same sequence number.
        if (d.size() == chunks[i].size() && std::equal(d.begin(), d.end(), chunks[i].begin())) continue;
        Remove(*t.file, old[i].key());
      }
      Insert(*t.file, ChunkEntry(t, record, m, i, chunks[i]));
    }
    for (std::size_t i = chunks.size(); i < old.size(); ++i) Remove(*t.file, old[i].key());
  }
  // Chunks of memo numbers the table no longer declares go too.
  for (auto& [memo, entries] : stored)
    if (memo >= t.desc.memos.size())
      for (const Entry& e : entries) Remove(*t.file, e.key());
}

void RemoveMemos(read::TableState& t, std::uint32_t record) {
  for (auto& [memo, entries] : StoredChunks(t, record))
    for (const Entry& e : entries) Remove(*t.file, e.key());
}

bool MemosChanged(read::TableState& t, std::uint32_t record) {
  auto stored = StoredChunks(t, record);
  for (std::size_t m = 0; m < t.desc.memos.size() && m < t.memos.size(); ++m) {
    const read::MemoState& state = t.memos[m];
    // Blobs are not compared, nor are memos with no shadow copy.
    if (t.desc.memos[m].IsBlob() || !state.has_shadow) continue;
    // Starting from spaces puts back the blanks that MemoChunksOf stripped, so a stored "abc"
    // matches a 10-byte shadow of "abc" followed by seven spaces.
    Bytes now(state.shadow.size(), ' ');
    std::size_t at = 0;
    for (const Entry& e : stored[static_cast<std::uint8_t>(m)]) {
      // Copying stops at the shadow's length; stored bytes beyond it are not looked at.
      const std::size_t n = std::min(e.data().size(), now.size() - std::min(at, now.size()));
      std::copy(e.data().begin(), e.data().begin() + static_cast<std::ptrdiff_t>(n), now.begin() + static_cast<std::ptrdiff_t>(at));
      at += n;
    }
    if (now != state.shadow) return true;
  }
  return false;
}

}  // namespace engine::write
