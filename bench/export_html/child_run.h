// Runs another program as a child process and measures it from the outside:
// wall time around fork/exec/wait, CPU time from the child's own rusage
// (wait4), so the figures do not include this process's work.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  bool started = false;  // false: the program could not be run at all
  int exit_status = -1;  // exit code, or -1 when killed by a signal
  double wall_s = 0;
  double user_s = 0;
  double system_s = 0;
  double cpu_s() const { return user_s + system_s; }
};

// `args[0]` is the program, looked up in PATH. Its standard output and error
// go to `log_path` (truncated), so a chatty tool does not slow the terminal.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& log_path);

// True when `program` is found in PATH.
bool ProgramInPath(const std::string& program);

}  // namespace bench
