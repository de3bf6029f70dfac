// The system printer, through the CUPS command-line tools: a printer is
// "configured" when lpstat names a default destination or any printer.
#pragma once

#include <string>
#include <vector>

namespace platform::print {

inline constexpr int kPrinterOk = 0;
inline constexpr int kNoPrinter = 1;      // no printer configured, or no lpstat
inline constexpr int kPrintJobFailed = 2; // lp could not be run or refused the file

// The printer to use (the default destination, else the first printer), or
// an empty text when none is configured.
std::string ConfiguredPrinter();

// Sends a PDF to `printer` with lp. The file name is passed as an argument,
// never through a shell. `error` receives lp's complaint.
int SendToPrinter(const std::string& pdf_path, const std::string& printer, std::string* error = nullptr);

// Runs a program (looked up in PATH) with arguments and collects its
// standard output and exit status; false when it could not be started.
bool RunCommand(const std::string& program, const std::vector<std::string>& args, std::string* output,
                int* exit_status);

}  // namespace platform::print
