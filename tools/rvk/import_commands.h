// `rvk send` (one SEND command, its answer printed) and `rvk import` (CSV
// rows into a table, created from a schema file when missing). Same
// conventions as commands.h.
#pragma once

#include <iosfwd>
#include <string>

#include "tools/rvk/commands.h"

namespace rvk {

int SendCommand(const std::string& name, const std::string& command, const Options& o, std::ostream& out,
                std::ostream& err);

// The CSV's header line names the fields (as `rvk dump` writes them). Each
// row is stored whole or not at all; a bad row is reported with its line
// number and the import goes on. Exit code 1 when any row was bad.
int Import(const std::string& name, const std::string& csv_path, const std::string& schema_path, const Options& o,
           std::ostream& out, std::ostream& err);

}  // namespace rvk
