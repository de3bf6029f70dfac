// The fnreport command line.
#pragma once

#include <string>
#include <vector>

namespace app {

struct FnReportOptions {
  std::string data_dir = "data";
  std::string output;  // "", "print" or "html"; empty: asked (Print when nobody answers)
  std::string target;  // HTML frameset file; empty: asked
  std::string pdf = "report.pdf";
  bool pdf_given = false;
  std::string preview_dir;  // PNG pages of the preview
  std::string pages_dir;    // keeps the page metafiles
  bool yes = false;         // confirms the preview without asking
  bool quiet = false;
  bool help = false;
};

// 0 with `options` filled, or 1 with `error` naming the bad argument.
int ParseFnReportArguments(const std::vector<std::string>& args, FnReportOptions* options, std::string* error);

const char* FnReportUsage();

}  // namespace app
