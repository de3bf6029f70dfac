// The writing commands of `rvk`: build (keys) and export (every table as
// CSV in the dump format). Same conventions as commands.h.
#pragma once

#include <iosfwd>
#include <string>

#include "tools/rvk/commands.h"

namespace rvk {

// Builds every key of the table (BUILDfile), or the one named by --key.
int Build(const std::string& name, const Options& o, std::ostream& out, std::ostream& err);
// Writes DIR/<TABLE>.csv for every table of FILE.
int Export(const std::string& file, const std::string& dir, const Options& o, std::ostream& out, std::ostream& err);

}  // namespace rvk
