// What the commands of rvk share: the text of an engine error, the one
// line of a failure, and opening the table a command names.
#pragma once

#include <iosfwd>
#include <string>

#include "engine/entry/entry.h"
#include "tools/rvk/commands.h"

namespace rvk {

std::string Describe(int error, const engine::read::ErrorState& e, const std::string& table, const std::string& name);
// Writes "rvk: FILE: MESSAGE" to err; returns 1.
int Fail(std::ostream& err, const std::string& file, const std::string& message);
// The table to use: the one named after "\!", else the file's only table
// (or UNNAMED among several). Returns 0, or 1 after writing the failure.
int ResolveTable(const std::string& name, const Options& o, std::string* full, std::string* table,
                 std::ostream& err);
int OpenTable(const std::string& name, const Options& o, engine::entry::TableReader* reader, std::string* table,
              std::ostream& err);

}  // namespace rvk
