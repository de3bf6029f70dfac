/*
 * Picks and verifies a table name under the engine lock. A probe open tests each candidate name, a
 * caller-supplied file dialog replaces a missing or failing name, and a file holding several
 * tables gets a second dialog to pick one. Only after a probe open succeeds are the name and owner
 * password written back to the file object and its table state.
 */
#include "engine/read/choose_file.h"

#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_names.h"
#include "engine/read/table_open.h"
#include "engine/read/table_reader.h"
#include "engine/read/table_state.h"

namespace engine::read {
namespace {

// These errors lead to asking for another file instead of ending the call.
bool Retryable(int e) {
  return e == kErrFileNotFound || e == kErrPathNotFound || e == kErrAccessDenied || e == kErrInvalidFile;
}

// Opens the named table read-only, sharing all, and closes it again.
int TryOpen(const WriteSide& side, const FileObject& declared, const std::string& name, const std::string& password) {
  // Opens a copy that carries only the declaration, so the caller's object, which is const here,
  // is never opened itself.
  FileObject probe;
  probe.fields = declared.fields;
  probe.memos = declared.memos;
  probe.keys = declared.keys;
  probe.record = declared.record;
  probe.driver_string = declared.driver_string;
  probe.declared_name = name;
  probe.owner = password;
  OperationArgs args;
  args.number = kAccessRead | kDenyNone;
  RunOperation(side, kOpOpen, probe, args);
  const int error = probe.errors.error;
  // Closes only when the open took effect, and returns the open's error, not the close's.
  if (probe.state_flags & kStateOpen) RunOperation(side, kOpClose, probe, args);
  return error;
}

}  // namespace

int ChooseFile(const WriteSide& engine_side, FileObject& file, const ChooseFileDialogs& dialogs) {
  // Held for the whole call, dialogs included.
  std::lock_guard<std::recursive_mutex> guard(EngineLock());
  if (!file.state) {
    if (int r = CreateTableState(file, engine_side); r != kOk) return r;
  }
  const WriteSide& side = *file.state->side;
  // A table that is already open cannot be chosen again.
  if (file.state_flags & kStateOpen) return kErrNotOpen;
  // A name already set on the table state wins over the declared name.
  std::string name = file.state && file.state->name_set ? file.state->full_name : file.declared_name;
  std::string password = file.owner;
  bool dialog_shown = false;

  // A password of spaces only becomes empty. dialog_shown is set only on an answer, and once it is
  // set a failing name ends the call instead of prompting again.
  auto ask = [&]() -> bool {
    if (!dialogs.select_file) return false;
    FileDialogRequest request;
    request.initial_name = name;
    FileDialogAnswer answer;
    if (!dialogs.select_file(request, &answer)) return false;
    dialog_shown = true;
    name = answer.name;
    password = answer.password.find_first_not_of(' ') == std::string::npos ? std::string() : answer.password;
    return true;
  };

  // The probe is skipped when the name has no file part. A non-retryable probe error falls through
  // here, and the loop then reports it.
  if (SplitTableName(name).file.empty() || Retryable(TryOpen(side, file, name, password))) {
    if (!ask()) return kErrFileNotFound;
  }
  std::string chosen_table;
  for (;;) {
    const TableName split = SplitTableName(name);
    // A name without the table separator may name a file of several tables: one table is taken
    // silently, several are offered in a list joined by '|', and a failed or empty listing leaves
    // the name as it is.
    if (name.find(kTableSeparator) == std::string::npos) {
      std::vector<std::string> tables;
      int r = TableReader::ListTables(side, split.file, password, &tables);
      if (r == kOk && tables.size() == 1) {
        chosen_table = tables[0];
      } else if (r == kOk && tables.size() > 1) {
        TableListRequest request;
        for (std::size_t i = 0; i < tables.size(); ++i) request.names += (i ? "|" : "") + tables[i];
        if (!dialogs.select_table || !dialogs.select_table(request, &chosen_table)) return kErrFileNotFound;
      }
      // The default table keeps the bare file name.
      if (!chosen_table.empty() && chosen_table != kDefaultTable) name = split.file + kTableSeparator + chosen_table;
    }
    const int r = TryOpen(side, file, name, password);
    if (r == kOk) break;
    if (Retryable(r) && !dialog_shown) {
      if (!ask()) return r;
      // A table picked for the old file must not carry over to the newly chosen one.
      chosen_table.clear();
      continue;
    }
    return r;
  }
  file.declared_name = name;
  file.name = name;
  file.owner = password;
  if (file.state) {
    file.state->full_name = name;
    file.state->owner = password;
    if (!chosen_table.empty() && chosen_table != kDefaultTable) file.state->chosen_table_name = chosen_table;
  }
  return kOk;
}

}  // namespace engine::read
