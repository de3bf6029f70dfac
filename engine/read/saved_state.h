// GETSTATE / RESTORESTATE / FREESTATE: a snapshot of a table's buffers,
// open state, state flags and place in its sequence.
#pragma once

#include <memory>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::read {

struct SavedState {
  const TableState* table = nullptr;  // the table it was taken from
  format::Bytes record;
  std::vector<format::Bytes> memos;   // text memo buffers
  std::vector<format::Bytes> blobs;   // blob contents, when included
  bool blobs_included = false;
  bool was_open = false;
  int access_mode = 0;
  std::uint32_t state_flags = 0;
  // Place in the sequence. Restoring it puts the sequence exactly where it
  // was, which is what replaying the positioning operation achieves.
  bool has_search = false;
  format::Entry search;
  SeqMode mode = SeqMode::kRecordOrder;
  int seq_key = -1;
  std::uint32_t current_record = 0;
  format::Bytes last_read;
  LastPositioning positioning;
  int last_code = 0;
  int last_result = 0;
};

std::shared_ptr<SavedState> GetState(const TableState& t, const FileObject& file, bool include_blobs);
// 0, 47 for a state of another table, or the error of reopening the table.
int RestoreState(TableState& t, FileObject& file, const SavedState& saved, bool use_saved_buffers);

}  // namespace engine::read
