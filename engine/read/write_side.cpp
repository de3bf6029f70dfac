/*
 * Provides the default writing half, which writes nothing. Run and SetProperty hand every request
 * back to the reading half. Ending an operation only ends the file context's operation and keeps
 * its error, and a close has nothing to commit. ReadHalfAlone returns one shared instance of it.
 */
#include "engine/read/write_side.h"

#include "engine/read/codes.h"
#include "engine/read/file_context.h"
#include "engine/read/table_open.h"
#include "engine/read/table_state.h"

namespace engine::read {

int WriteSide::Run(int, TableState&, FileObject&, OperationArgs&, std::int64_t*) const { return kNotMine; }

int WriteSide::EndOperation(int, TableState& t, FileObject&, int error) const {
  t.file->EndOperation();
  return error;
}

int WriteSide::CommitBeforeClose(TableState&) const { return kOk; }

void WriteSide::ApplyDriverOptions(TableState& t, const std::string& options) const {
  read::ApplyDriverOptions(t, options);
}

void WriteSide::AttachToFile(FileContext&) const {}

int WriteSide::SetProperty(int, TableState&, FileObject&, const std::string&) const { return kNotMine; }

const WriteSide& ReadHalfAlone() {
  static const WriteSide alone;
  return alone;
}

}  // namespace engine::read
