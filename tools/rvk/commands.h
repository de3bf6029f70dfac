// The commands of `rvk`, the table-file shell. Each writes its output to
// `out`, its error messages (naming the file and the problem) to `err`, and
// returns the process exit code: 0 success, 1 problems found (check) or a
// failure, 2 a usage error.
#pragma once

#include <iosfwd>
#include <string>

namespace rvk {

struct Options {
  std::string password;
  std::string key;             // dump: key order by this key (name or 1-based number)
  std::string format = "csv";  // dump: csv | json
  int progress = -1;           // build: 1 show progress, 0 not, -1 when stderr is a terminal
};

// An engine error number as the user reads it: its text and the number,
// "Access Denied (5)".
std::string EngineText(int error);

int Tables(const std::string& file, const Options& o, std::ostream& out, std::ostream& err);
int Schema(const std::string& name, const Options& o, std::ostream& out, std::ostream& err);
int Dump(const std::string& name, const Options& o, std::ostream& out, std::ostream& err);
int Check(const std::string& file, const Options& o, std::ostream& out, std::ostream& err);
int Info(const std::string& file, const Options& o, std::ostream& out, std::ostream& err);

}  // namespace rvk
