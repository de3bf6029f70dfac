// The writing commands of `rvk`: build (keys) and export (every table as
// CSV in the dump format). Same conventions as commands.h.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "tools/rvk/commands.h"

namespace rvk {

// Builds every key of the table (BUILDfile), or the one named by --key.
// With progress the build runs under the terminal's progress window, which
// stops it when `cancelled` says so (by default: Ctrl-C was pressed).
int Build(const std::string& name, const Options& o, std::ostream& out, std::ostream& err,
          std::function<bool()> cancelled = {});
// Writes DIR/<TABLE>.csv for every table of FILE. A table name is never a
// path: every byte but letters, digits, "_", "-" and "$" is written as %XX
// (so "../x" gives "%2E%2E%2Fx.csv"), and the output says so.
std::string SafeFileName(const std::string& table);
int Export(const std::string& file, const std::string& dir, const Options& o, std::ostream& out, std::ostream& err);

}  // namespace rvk
