/*
 * Forks a child that sends its standard output and error to a log file and execs the program
 * through PATH, while the parent waits with wait4. Wall time spans fork to reap; CPU time comes
 * from the child's own rusage. ProgramInPath checks the same PATH entries for an executable file.
 */
#include "bench/export_html/child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace bench {

namespace {

double TimevalSeconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

ChildRun RunChild(const std::vector<std::string>& args, const std::string& log_path) {
  ChildRun run;
  // With no program to run, the result keeps started false and exit_status -1.
  if (args.empty()) return run;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If the log cannot be opened, the child keeps the parent's output streams.
    if (fd >= 0) {
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      ::close(fd);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);  // exec failed: the conventional "command not found" status
  }
  int status = 0;
  rusage usage{};
  pid_t waited;
  // A signal interrupting wait4 must not lose the child, so the call is retried on EINTR.
  do {
    waited = ::wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (waited != pid) return run;
  // Exit status 127 is read as an exec failure.
  run.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.user_s = TimevalSeconds(usage.ru_utime);
  run.system_s = TimevalSeconds(usage.ru_stime);
  return run;
}

bool ProgramInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to /usr/bin:/bin, and an empty entry stands for the current
  // directory.
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace bench
