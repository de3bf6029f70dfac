/*
 * GetState copies a table's record and text memo buffers (blob contents only on request), its open
 * state, access mode, state flags and sequence position into a shared SavedState that remembers
 * the table it came from. RestoreState refuses a state taken from another table, then opens or
 * closes the table to match the saved open state. It puts the sequence position back only when the
 * table ends up open. Last it reloads either the saved buffers or the buffers the table held just
 * before the call.
 */
#include "engine/read/saved_state.h"

#include "engine/read/codes.h"
#include "engine/read/table_open.h"

namespace engine::read {
namespace {

struct Buffers {
  format::Bytes record;
  std::vector<format::Bytes> memos;
  std::vector<format::Bytes> blobs;
  bool blobs_included = false;
};

// Text memos and blobs go into separate lists in memo order, so PutBack can walk the same
// descriptors to pair them up again.
Buffers Capture(const TableState& t, const FileObject& file, bool include_blobs) {
  Buffers b;
  b.record = file.record;
  b.blobs_included = include_blobs;
  for (std::size_t i = 0; i < t.memos.size(); ++i) {
    if (t.desc.memos[i].IsBlob()) {
      if (include_blobs) b.blobs.push_back(t.memos[i].blob);
    } else {
      b.memos.push_back(t.memos[i].buffer);
    }
  }
  return b;
}

void PutBack(TableState& t, FileObject& file, const Buffers& b) {
  // A buffer is copied back only when its size still matches, so a state taken under another
  // record or memo layout leaves the current buffer as it is.
  if (b.record.size() == file.record.size()) file.record = b.record;
  std::size_t memo = 0, blob = 0;
  for (std::size_t i = 0; i < t.memos.size(); ++i) {
    if (t.desc.memos[i].IsBlob()) {
      // Blobs are copied only when the state holds them, in the order Capture took them.
      if (b.blobs_included && blob < b.blobs.size()) t.memos[i].blob = b.blobs[blob++];
    } else if (memo < b.memos.size() && b.memos[memo].size() == t.memos[i].buffer.size()) {
      t.memos[i].buffer = b.memos[memo++];
    }
  }
}

}  // namespace

std::shared_ptr<SavedState> GetState(const TableState& t, const FileObject& file, bool include_blobs) {
  auto s = std::make_shared<SavedState>();
  Buffers b = Capture(t, file, include_blobs);
  s->table = &t;
  s->record = std::move(b.record);
  s->memos = std::move(b.memos);
  s->blobs = std::move(b.blobs);
  s->blobs_included = include_blobs;
  s->was_open = t.IsOpen();
  s->access_mode = t.access_mode;
  s->state_flags = file.state_flags;
  s->has_search = t.has_search;
  s->search = t.search;
  s->mode = t.mode;
  s->seq_key = t.seq_key;
  s->current_record = t.current_record;
  s->last_read = t.last_read;
  s->positioning = t.last_positioning;
  s->last_code = t.last_code;
  s->last_result = t.last_result;
  return s;
}

int RestoreState(TableState& t, FileObject& file, const SavedState& saved, bool use_saved_buffers) {
  if (saved.table != &t) return kErrBadDeclaration;
  Buffers current;
  // Taken before the open or close below, because OpenTable refills the record buffer with zeros;
  // putting these back keeps the caller's current buffers through the restore.
  if (!use_saved_buffers) current = Capture(t, file, true);
  if (saved.was_open && !t.IsOpen()) {
    if (int r = OpenTable(t, file, saved.access_mode); r != kOk) return r;
  } else if (!saved.was_open && t.IsOpen()) {
    CloseTable(t, file);
  }
  if (t.IsOpen()) {
    t.has_search = saved.has_search;
    t.search = saved.search;
    t.mode = saved.mode;
    t.seq_key = saved.seq_key;
    t.current_record = saved.current_record;
    // A saved image of another length is not copied.
    if (saved.last_read.size() == t.last_read.size()) t.last_read = saved.last_read;
    t.last_positioning = saved.positioning;
  }
  if (use_saved_buffers) {
    Buffers b{saved.record, saved.memos, saved.blobs, saved.blobs_included};
    PutBack(t, file, b);
  } else {
    PutBack(t, file, current);
  }
  file.state_flags = saved.state_flags;
  return kOk;
}

}  // namespace engine::read
