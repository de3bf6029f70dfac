// The two ways an export is started once a report has been rendered, in the
// order of calls every generator relies on:
// - after the report run, when the user chose an output generator before it;
// - from the preview's "save as" command, through the output chooser.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/error_service.h"
#include "output/output_chooser.h"
#include "output/page_exporter.h"
#include "output/report_generator.h"
#include "platform/print/page_list.h"

namespace output {

struct ExportHost {
  const std::vector<std::string>* pages = nullptr;  // the page queue as names
  // The page queue itself; used instead of `pages` when given.
  const platform::print::PageList* page_list = nullptr;
  ErrorService* errors = nullptr;                   // the procedure's error service
  PageExporter* exporter = nullptr;
  OutputFileList* file_list = nullptr;  // the host's output-file list
  // Called with the list after a successful export by a generator that
  // lists its files; the program's hosts do nothing with it.
  std::function<void(const OutputFileList&)> on_files;
};

// After the report: ListsFiles -> SetFileList; AskTarget(false) (non-zero:
// nothing is exported, nothing is said); Init and Run with progress.
// Returns Run's result, or AskTarget's.
uint8_t ExportAfterReport(IREPORTGENERATOR& generator, ExportHost& host);

// Preview "save as": Ask without "Print"; on a choice, ListsFiles ->
// SetFileList; AskTarget(true) (the dialog is always shown); Init and Run.
// kResultNothing when the chooser was cancelled.
uint8_t ExportFromPreview(OutputChooser& chooser, ExportHost& host);

}  // namespace output
