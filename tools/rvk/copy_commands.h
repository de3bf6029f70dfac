// rvk copy: a table of a table file, or every table of a data folder, onto a
// PostgreSQL server (the layout is platform/files/postgres_schema.h).
#pragma once

#include <iosfwd>
#include <string>

#include "tools/rvk/commands.h"

namespace rvk {

struct CopyOptions {
  std::string table;     // --table: the server table's name (one table only)
  bool replace = false;  // --replace: an existing server table is replaced
  int rows_per_batch = 2000;
};

// Copies FILE[\!TABLE] (or each table file of a folder) to the server at
// `location` (a libpq URI or keyword string). Each table is made, filled
// and indexed in one transaction: a failure leaves the server as it was.
// Prints the rows copied per table; the exit code is 0, 1 (a failure, named
// on err) or 2 (usage).
int Copy(const std::string& source, const std::string& location, const CopyOptions& c, const Options& o,
         std::ostream& out, std::ostream& err);

}  // namespace rvk
