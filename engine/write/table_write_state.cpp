/*
 * Makes a table's writing state on first use, in the table state's typed slot, with a deleter that
 * frees it.
 */
#include "engine/write/table_write_state.h"

namespace engine::write {
namespace {

void Destroy(TableWriteState* p) { delete p; }

}  // namespace

TableWriteState& WritingOf(read::TableState& t) {
  if (!t.writing) t.writing = decltype(t.writing)(new TableWriteState(), read::TableWriteStateDeleter{&Destroy});
  return *t.writing;
}

}  // namespace engine::write
