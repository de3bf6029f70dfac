#include "engine/write/record_operation.h"

#include <map>

#include "engine/read/codes.h"
#include "engine/write/commit.h"
#include "engine/write/tree_writer.h"
#include "engine/write/write_state.h"

namespace engine::write {
namespace {

// Per table state: operations since the last commit in stream mode. Kept
// beside the table state (which the read side owns) and dropped when the
// count returns to 0.
std::map<const read::TableState*, std::uint32_t>& Counts() {
  static std::map<const read::TableState*, std::uint32_t> counts;
  return counts;
}

}  // namespace

std::uint32_t StreamCount(const read::TableState& t) {
  auto it = Counts().find(&t);
  return it == Counts().end() ? 0 : it->second;
}

int EndOfOperation(read::TableState& t, read::FileObject& file, int result) {
  read::FileContext& c = *t.file;
  FileWriteState& s = WriteStateOf(c);
  if (s.in_transaction) return result;  // the transaction commits at its end
  const bool stream = (file.state_flags & read::kStateStream) != 0;
  if (stream && c.cache().dirty_count() < kStreamDirtyPages && StreamCount(t) + 1 < kStreamOperations) {
    ++Counts()[&t];
    return result;
  }
  Counts().erase(&t);
  const int r = CommitFile(c);
  EndWrite(c);
  return result == read::kOk ? r : result;
}

int RunWrite(read::TableState& t, read::FileObject& file, const std::function<int()>& body) {
  read::FileContext& c = *t.file;
  int r = StartWrite(c);
  if (r != read::kOk) {
    EndWrite(c);
    return r;
  }
  try {
    EnsureRoot(c);
    r = body();
  } catch (...) {
    DiscardChanges(c);
    Counts().erase(&t);
    EndWrite(c);
    throw;
  }
  return EndOfOperation(t, file, r);
}

int FlushTable(read::TableState& t, read::FileObject&) {
  read::FileContext& c = *t.file;
  FileWriteState& s = WriteStateOf(c);
  Counts().erase(&t);
  if (s.in_transaction) return read::kOk;
  if (!s.writing && !s.dirty) return read::kOk;
  // The deferred changes are committed under this operation's own header
  // validation, as any write is.
  int r = StartWrite(c);
  if (r == read::kOk) r = CommitFile(c);
  EndWrite(c);
  return r;
}

}  // namespace engine::write
