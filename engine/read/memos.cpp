/*
 * Loads, clears and edits the memo and blob values of a table, held in t.memos as one MemoState
 * per declared memo, and answers the memo property and blob byte-range operations on them.
 * LoadMemos walks one record's memo chunk entries in key order and expects them to run by memo
 * number. It fills text buffers up to their declared size and fills blobs to the length that the
 * first chunk announces. The other functions index t.memos by declaration position, so
 * AllocateMemoStates sizes it first. Memo numbers given by callers are 1-based.
 */
#include "engine/read/memos.h"

#include <algorithm>
#include <new>

#include "engine/format/entry_kinds.h"
#include "engine/format/oem.h"
#include "engine/read/codes.h"
#include "engine/read/reading.h"

namespace engine::read {
namespace {

using format::Bytes;
using format::Entry;

// Memo 1 is t.desc.memos[0].
bool ValidMemo(const TableState& t, int memo) {
  return memo >= 1 && static_cast<std::size_t>(memo) <= t.desc.memos.size();
}

// Next chunk of `record` after `after`, or false.
bool NextChunk(TableState& t, format::ByteView after, std::uint32_t record, Entry* out,
               format::MemoChunkKey* key) {
  if (!t.file->FindNext(after, out, &t.memo_cursor)) return false;
  // Reaching an entry outside this table's memo entries ends the run.
  if (!InFamily(*out, t.table_number, format::kKindMemo)) return false;
  if (format::InternalCode c = format::ParseMemoChunkKey(*out, key); !format::Ok(c))
    throw format::CorruptionError(c);
  // A chunk of another record also ends the run, although *out and *key already hold it.
  return key->record == record;
}

// Grows a blob; false when the size is over the limit or memory runs out.
bool ResizeBlob(Bytes& blob, std::size_t size) {
  if (size > kMaxBlobSize) return false;
  try {
    blob.resize(size, 0);
    // Emptying the blob also releases its storage.
    if (size == 0) blob.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

void AllocateMemoStates(TableState& t) {
  // Every state starts fresh: text memos get a buffer of their declared size filled with spaces,
  // and blobs start empty.
  t.memos.assign(t.desc.memos.size(), MemoState{});
  for (std::size_t i = 0; i < t.desc.memos.size(); ++i)
    if (!t.desc.memos[i].IsBlob()) t.memos[i].buffer.assign(t.desc.memos[i].max_size, ' ');
}

void LoadMemosUnlessSkipped(TableState& t) {
  // When memos are skipped, the values are left untouched and kFlagMemosNotLoaded records that
  // they were not loaded for the current record.
  if (t.op_flags & kFlagSkipMemos) {
    t.op_flags |= kFlagMemosNotLoaded;
    return;
  }
  t.op_flags &= ~kFlagMemosNotLoaded;
  LoadMemos(t, t.current_record);
}

void PrepareWatch(TableState& t) {
  for (std::size_t i = 0; i < t.memos.size(); ++i) {
    // Only text memos get a shadow, made once each; LoadMemos then writes each loaded byte to it
    // as well.
    if (t.desc.memos[i].IsBlob() || t.memos[i].has_shadow) continue;
    t.memos[i].shadow.assign(t.desc.memos[i].max_size, ' ');
    t.memos[i].has_shadow = true;
  }
}

void LoadMemos(TableState& t, std::uint32_t record) {
  if (t.desc.memos.empty()) return;
  Entry chunk;
  format::MemoChunkKey key;
  // The search starts just after the record's key prefix, so it finds the record's first chunk.
  bool have = NextChunk(t, format::MemoRecordPrefix(t.table_number, record), record, &chunk, &key);
  for (std::size_t i = 0; i < t.desc.memos.size(); ++i) {
    const MemoDesc& desc = t.desc.memos[i];
    MemoState& state = t.memos[i];
    const bool convert = t.oem && !desc.IsBinary();
    // Chunks numbered below memo i are passed over.
    while (have && key.memo < i) {
      Bytes after(chunk.key().begin(), chunk.key().end());
      have = NextChunk(t, after, record, &chunk, &key);
    }
    std::size_t at = 0;
    std::size_t length = 0;  // blob: announced total length
    bool had_chunk = false;
    bool blob_dropped = false;
    while (have && key.memo == i) {
      format::ByteView data = chunk.data();
      if (desc.IsBlob()) {
        if (!had_chunk) {
          // A first chunk announcing more than the buffer can hold loads the
          // blob as empty rather than failing the read.
          length = data.size() >= 4 ? format::LoadU32Le(data.data()) : 0;
          blob_dropped = !ResizeBlob(state.blob, length);
          // When the resize fails, the blob is emptied instead.
          if (blob_dropped) ResizeBlob(state.blob, 0);
          data = data.size() >= 4 ? data.subspan(4) : format::ByteView{};
        }
        if (!blob_dropped) {
          // Bytes past the announced length are dropped. With length 100 and at 98, a 6-byte chunk
          // copies only 2.
          const std::size_t n = std::min(data.size(), length > at ? length - at : 0);
          std::copy(data.begin(), data.begin() + n, state.blob.begin() + at);
          if (convert) format::OemToAnsi(state.blob.data() + at, n);
          at += n;
        }
      } else {
        // A chunk run longer than the declared size is cut at the buffer's end.
        const std::size_t n = std::min(data.size(), desc.max_size > at ? desc.max_size - at : 0);
        std::copy(data.begin(), data.begin() + n, state.buffer.begin() + at);
        if (state.has_shadow) std::copy(data.begin(), data.begin() + n, state.shadow.begin() + at);
        // Conversion happens in place and only after the shadow copy, so the shadow keeps the
        // file's unconverted bytes.
        if (convert) format::OemToAnsi(state.buffer.data() + at, n);
        at += n;
      }
      had_chunk = true;
      // The key is copied out because the next search writes into chunk, which the view would
      // point into.
      Bytes after(chunk.key().begin(), chunk.key().end());
      have = NextChunk(t, after, record, &chunk, &key);
    }
    if (desc.IsBlob()) {
      // No chunk, or a dropped blob, leaves the blob empty. Otherwise, bytes up to the announced
      // length that no chunk supplied become spaces.
      if (!had_chunk || blob_dropped) {
        ResizeBlob(state.blob, 0);
      } else {
        std::fill(state.blob.begin() + static_cast<std::ptrdiff_t>(std::min(at, state.blob.size())),
                  state.blob.end(), ' ');
      }
    } else {
      // The text is space-padded after the loaded bytes, so a memo with no chunks becomes all
      // spaces; its shadow is padded the same way.
      std::fill(state.buffer.begin() + static_cast<std::ptrdiff_t>(at), state.buffer.end(), ' ');
      if (state.has_shadow)
        std::fill(state.shadow.begin() + static_cast<std::ptrdiff_t>(at), state.shadow.end(), ' ');
    }
  }
}

void ClearBlobAccess(TableState& t) {
  for (MemoState& m : t.memos) m.accessed = false;
}

void ClearMemos(TableState& t, int fill) {
  for (std::size_t i = 0; i < t.memos.size(); ++i) {
    if (t.desc.memos[i].IsBlob()) {
      // A nonzero fill keeps blobs as they are, while text memos are always blanked.
      if (fill == 0) ResizeBlob(t.memos[i].blob, 0);
    } else {
      std::fill(t.memos[i].buffer.begin(), t.memos[i].buffer.end(), ' ');
    }
  }
}

int BlobSize(const TableState& t, int memo, std::int64_t* size) {
  if (!ValidMemo(t, memo)) return kErrUnsupported;
  const std::size_t i = static_cast<std::size_t>(memo - 1);
  *size = static_cast<std::int64_t>(t.desc.memos[i].IsBlob() ? t.memos[i].blob.size() : t.memos[i].buffer.size());
  return kOk;
}

int BlobYield(TableState& t, int memo, std::int64_t first, std::int64_t last, std::string* out) {
  out->clear();
  if (!ValidMemo(t, memo)) return kErrUnsupported;
  MemoState& m = t.memos[static_cast<std::size_t>(memo - 1)];
  const Bytes& value = t.desc.memos[static_cast<std::size_t>(memo - 1)].IsBlob() ? m.blob : m.buffer;
  // The memo is marked accessed even when the range that follows yields nothing.
  m.accessed = true;
  const auto size = static_cast<std::int64_t>(value.size());
  // The range is inclusive and clipped. Example: first 2 and last 9 on a 5-byte value yield bytes
  // 2 to 4.
  if (first < 0) first = 0;
  if (last < first || first >= size) return kOk;
  if (last >= size) last = size - 1;
  out->assign(value.begin() + first, value.begin() + last + 1);
  return kOk;
}

int BlobTake(TableState& t, int memo, std::int64_t first, std::int64_t last, const std::string& data) {
  // A negative first is refused here, whereas BlobYield clamps it to 0.
  if (!ValidMemo(t, memo) || first < 0) return kErrUnsupported;
  if (last < first) return kOk;
  const std::size_t i = static_cast<std::size_t>(memo - 1);
  MemoState& m = t.memos[i];
  const auto count = static_cast<std::uint64_t>(last - first + 1);
  const auto begin = static_cast<std::uint64_t>(first);
  if (!t.desc.memos[i].IsBlob()) {
    // A text memo keeps its declared size: what lies beyond it is cut.
    for (std::uint64_t n = 0; n < count && begin + n < m.buffer.size(); ++n)
      m.buffer[begin + n] = n < data.size() ? static_cast<std::uint8_t>(data[n]) : ' ';
    return kOk;
  }
  if (begin + count > m.blob.size()) {
    // Bytes between the old end and `first` are cleared (ResizeBlob zero-fills).
    if (begin + count > kMaxBlobSize || !ResizeBlob(m.blob, begin + count)) return kErrUnsupported;
  }
  for (std::uint64_t n = 0; n < count; ++n)
    m.blob[begin + n] = n < data.size() ? static_cast<std::uint8_t>(data[n]) : ' ';
  return kOk;
}

int MemoGetProperty(const TableState& t, const void* table_ref, int memo, int property, std::string* out) {
  out->clear();
  if (!ValidMemo(t, memo)) return kErrUnsupported;
  const std::size_t i = static_cast<std::size_t>(memo - 1);
  const MemoDesc& d = t.desc.memos[i];
  // When t.memos is shorter than the declaration, an empty state is read instead.
  const MemoState& m = t.memos.size() > i ? t.memos[i] : MemoState{};
  switch (property) {
    case 29462: *out = d.name; break;
    case 29463: *out = d.label; break;
    case 29473: *out = d.IsBinary() ? "1" : ""; break;
    case 31744:
    case 31935:
      if (d.IsBlob()) out->assign(m.blob.begin(), m.blob.end());
      else out->assign(m.buffer.begin(), m.buffer.end());
      break;
    case 31745: *out = d.IsBlob() ? "BLOB" : "MEMO"; break;
    // A blob reports its current length, and a text memo its declared maximum.
    case 31929: *out = std::to_string(d.IsBlob() ? m.blob.size() : d.max_size); break;
    case 31894:
      // Our memory blocks are not handles: the block's address stands for it.
      if (d.IsBlob()) *out = std::to_string(reinterpret_cast<std::uintptr_t>(m.blob.data()));
      break;
    case 31899: if (d.IsBlob()) *out = m.accessed ? "1" : ""; break;
    case 31945:
      // The reference is the table_ref address and the 1-based memo number, joined by a colon.
      if (d.IsBlob()) *out = std::to_string(reinterpret_cast<std::uintptr_t>(table_ref)) + ":" + std::to_string(memo);
      break;
    default: break;
  }
  // Unknown property codes leave out empty and still answer kOk.
  return kOk;
}

int MemoSetProperty(TableState& t, int memo, int property, const std::string& value) {
  if (!ValidMemo(t, memo)) return kErrUnsupported;
  const std::size_t i = static_cast<std::size_t>(memo - 1);
  MemoDesc& d = t.desc.memos[i];
  MemoState& m = t.memos[i];
  switch (property) {
    case 29462: d.name = value; return kOk;
    case 31744:
    case 31935:
    case 31894:  // a memory block is handed over as its bytes; "0" or empty empties the blob
      if (d.IsBlob()) {
        const std::string v = (property == 31894 && value == "0") ? std::string() : value;
        Bytes copy(v.begin(), v.end());
        // A value over kMaxBlobSize is refused and the old blob is kept.
        if (copy.size() > kMaxBlobSize) return kErrUnsupported;
        m.blob = std::move(copy);
        m.accessed = true;
      } else if (property != 31894) {
        // A text memo takes the value space-padded or cut to its buffer length; 31894 leaves a
        // text memo untouched.
        for (std::size_t n = 0; n < m.buffer.size(); ++n)
          m.buffer[n] = n < value.size() ? static_cast<std::uint8_t>(value[n]) : ' ';
      }
      return kOk;
    case 31929:
      if (d.IsBlob()) {
        std::uint64_t size = 0;
        // Only leading decimal digits count. "12ab" gives 12, and an empty value gives 0, which
        // empties the blob.
        for (char c : value) {
          if (c < '0' || c > '9') break;
          size = size * 10 + static_cast<std::uint64_t>(c - '0');
          if (size > kMaxBlobSize) return kErrUnsupported;
        }
        // The blob grows zero-filled or is cut to the new size.
        if (!ResizeBlob(m.blob, size)) return kErrUnsupported;
        m.accessed = true;
      }
      return kOk;
    default:
      // Other properties are ignored and still succeed.
      return kOk;
  }
}

}  // namespace engine::read
