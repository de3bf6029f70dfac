// fnreport: the order report run as a person (or a script) uses it. The
// main code of the program in its fixed order around the procedure "Main",
// which asks for the output, walks the database with a progress display,
// previews the pages and sends them to the chosen output.
#pragma once

#include <iosfwd>
#include <string>

#include "app/fnreport/fnreport_options.h"
#include "platform/ui/desktop.h"

namespace app {

struct FnReportIo {
  std::istream* in = nullptr;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  // A person answers on `in` and watches `out` (both terminals).
  bool interactive = false;
  // The terminal's input for the cancel keys; -1 for none.
  int key_fd = -1;
  platform::Desktop* desktop = nullptr;
  std::string settings_directory;  // empty: the settings manager's default
};

// The exit codes of fnreport, for scripts: 0 only when the chosen output
// was made.
inline constexpr int kExitOutputMade = 0;
inline constexpr int kExitError = 1;      // an error ended or spoilt the run (shown on stderr)
inline constexpr int kExitUsage = 2;      // the command line was not understood
inline constexpr int kExitCancelled = 3;  // the user cancelled (output choice, report, preview)
inline constexpr int kExitNoRecords = 4;  // the database holds no customer to report

// Runs the program and returns its exit code. Errors are shown as messages
// (on `err` without a person, --quiet or not).
int RunFnReport(const FnReportOptions& options, const FnReportIo& io);

// The command line's entry: parses `args` (without the program name) and
// runs. A command line that cannot be understood is refused with the usage
// on `err` and exit code 2, before the program starts.
int FnReportMain(const std::vector<std::string>& args, const FnReportIo& io);

}  // namespace app
