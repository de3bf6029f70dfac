/*
 * Talks to the CUPS command-line tools by starting them directly rather than through a shell.
 * RunCommand spawns a program, gathers what it writes to stdout and stderr through one pipe, then
 * waits for its exit status. ConfiguredPrinter and SendToPrinter build on it, parsing lpstat's
 * text and judging lp by its exit status.
 */
#include "platform/print/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

extern char** environ;

namespace platform::print {

bool RunCommand(const std::string& program, const std::vector<std::string>& args, std::string* output,
                int* exit_status) {
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the dup2 copies on stdout and
  // stderr do not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // Standard error shares the pipe, so `output` holds both streams interleaved; SendToPrinter
  // reports lp's complaint from it.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return false;
  }
  char buf[4096];
  // The parent's write end is closed above, so read returns 0 once the child side closes; EINTR is
  // retried, any other error ends reading early.
  while (true) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output) output->append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  // The child is reaped only after the pipe is drained, so a child writing more than the pipe
  // holds is not left blocked.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child killed by a signal reports 128 plus the signal number, as shells do, so it never reads
  // as exit 0.
  if (exit_status) *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

std::string ConfiguredPrinter() {
  std::string out;
  int status = 0;
  // "system default destination: NAME"
  if (RunCommand("lpstat", {"-d"}, &out, &status) && status == 0) {
    const std::string tag = "system default destination: ";
    if (size_t at = out.find(tag); at != std::string::npos) {
      std::string name = out.substr(at + tag.size());
      // Keeps only the name's own line; with no line break after it, find_first_of gives npos and
      // the whole rest is kept.
      name = name.substr(0, name.find_first_of("\r\n"));
      if (!name.empty()) return name;
    }
  }
  out.clear();
  // "printer NAME is idle. ..."
  if (RunCommand("lpstat", {"-p"}, &out, &status) && status == 0) {
    std::istringstream lines(out);
    std::string word, name;
    // Only the first line is read, so the first printer listed wins; any other first word gives no
    // name.
    if (lines >> word >> name && word == "printer") return name;
  }
  return {};
}

int SendToPrinter(const std::string& pdf_path, const std::string& printer, std::string* error) {
  if (printer.empty()) {
    if (error) *error = "no printer is configured";
    return kNoPrinter;
  }
  std::string out;
  int status = 0;
  // "--" ends the options, so a file name starting with "-" stays a file.
  if (!RunCommand("lp", {"-d", printer, "--", pdf_path}, &out, &status)) {
    if (error) *error = "cannot run lp";
    return kPrintJobFailed;
  }
  if (status != 0) {
    if (error) *error = "lp failed: " + out;
    return kPrintJobFailed;
  }
  return kPrinterOk;
}

}  // namespace platform::print
