// `rvk send` (one SEND command, its answer printed) and `rvk import` (CSV
// rows into a table, created from a schema file when missing). Same
// conventions as commands.h.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "tools/rvk/commands.h"

namespace rvk {

int SendCommand(const std::string& name, const std::string& command, const Options& o, std::ostream& out,
                std::ostream& err);

// The CSV's header line names the fields (as `rvk dump` writes them). Each
// row is stored whole or not at all; a bad row is reported with its line
// number and the import goes on. Rows are committed in batches and at the
// end; `stop`, asked before every row (by default: was Ctrl-C pressed?),
// ends the import early with what was stored kept. A write that fails (a
// full disk, an I/O error) stops the import: the rows of the batch it was
// committing are not stored, and the import says how many rows are and from
// which line on they are not. Exit code 1 when any row was bad or the import
// was stopped.
int Import(const std::string& name, const std::string& csv_path, const std::string& schema_path, const Options& o,
           std::ostream& out, std::ostream& err, std::function<bool()> stop = {});

}  // namespace rvk
