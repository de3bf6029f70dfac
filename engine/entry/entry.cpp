/*
 * Implements the engine's entry: each operation goes through read::RunOperation with the whole
 * engine's writing side. Key comparison and statistics read the table state under the engine's
 * recursive lock. When a table state is missing or not open, comparison falls back to the default
 * collation and statistics stay zero.
 */
#include "engine/entry/entry.h"

#include <mutex>

#include "engine/format/collation.h"
#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_state.h"
#include "engine/write/write_state.h"

namespace engine::entry {

std::int64_t Operation(int code, read::FileObject& file, read::OperationArgs& args) {
  // For this code nothing runs: the answer is the address of Operation itself, as an integer.
  if (code == read::kOpEntryItself) {
    using EntryFn = std::int64_t (*)(int, read::FileObject&, read::OperationArgs&);
    EntryFn self = &Operation;
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(self));
  }
  return read::RunOperation(WholeEngine(), code, file, args);
}

int CompareKeyText(const read::FileObject& file, bool no_case, std::string_view a, std::string_view b) {
  auto bytes = [](std::string_view s) {
    return format::ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // The lock keeps the table state from changing between the open test and the collation read;
  // being recursive, it does not deadlock a thread that already holds it.
  std::lock_guard<std::recursive_mutex> guard(read::EngineLock());
  const read::TableState* t = file.state.get();
  if (t != nullptr && t->IsOpen()) return format::CompareCollated(t->collation, t->oem, no_case, bytes(a), bytes(b));
  return format::CompareCollated(format::DefaultCollation(), file.oem, no_case, bytes(a), bytes(b));
}

FileStatistics Statistics(const read::FileObject& file) {
  std::lock_guard<std::recursive_mutex> guard(read::EngineLock());
  FileStatistics s;
  if (!file.state || file.state->file == nullptr) return s;
  const read::FileContext::Counters& c = file.state->file->counters();
  s.header_locks = c.header_locks;
  s.header_reads = c.header_reads;
  s.page_reads = c.page_reads;
  // Commits stay zero when the file has no write state in this process.
  if (const write::FileWriteState* w = file.state->file->writer()) s.commits = w->commits;
  return s;
}

}  // namespace engine::entry
