#include "engine/entry/entry.h"

#include <mutex>

#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_state.h"

namespace engine::entry {

std::int64_t Operation(int code, read::FileObject& file, read::OperationArgs& args) {
  if (code == read::kOpEntryItself) {
    using EntryFn = std::int64_t (*)(int, read::FileObject&, read::OperationArgs&);
    EntryFn self = &Operation;
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(self));
  }
  return read::RunOperation(WholeEngine(), code, file, args);
}

FileStatistics Statistics(const read::FileObject& file) {
  std::lock_guard<std::recursive_mutex> guard(read::EngineLock());
  FileStatistics s;
  if (!file.state || file.state->file == nullptr) return s;
  const read::FileContext::Counters& c = file.state->file->counters();
  s.header_locks = c.header_locks;
  s.header_reads = c.header_reads;
  s.page_reads = c.page_reads;
  return s;
}

}  // namespace engine::entry
