/*
 * Runs an export through an output generator in a fixed order. A generator that lists its files
 * gets the file list first, then asks for its target, and only after a zero answer is the page
 * exporter initialised with the page queue and run with progress. The file list reaches on_files
 * only after Run returns zero.
 */
#include "output/export_hosts.h"

namespace output {
namespace {

bool HasPages(const ExportHost& host) { return host.page_list != nullptr || host.pages != nullptr; }

uint8_t Export(IREPORTGENERATOR& generator, ExportHost& host, bool force_dialog) {
  if (!HasPages(host) || host.exporter == nullptr) return kResultNothing;
  bool lists = generator.ListsFiles();
  if (lists) generator.SetFileList(host.file_list);
  uint8_t result = generator.AskTarget(force_dialog);
  if (result != 0) return result;
  // When both forms of the page queue are set, page_list wins.
  if (host.page_list != nullptr) {
    host.exporter->Init(host.page_list, &generator, host.errors);
  } else {
    host.exporter->Init(host.pages, &generator, host.errors);
  }
  result = host.exporter->Run(true);
  if (result == 0 && lists && host.on_files && host.file_list != nullptr) {
    host.on_files(*host.file_list);
  }
  return result;
}

}  // namespace

uint8_t ExportAfterReport(IREPORTGENERATOR& generator, ExportHost& host) {
  // Only with at least one page.
  if (host.page_list != nullptr ? host.page_list->empty() : host.pages == nullptr || host.pages->empty())
    return kResultNothing;
  return Export(generator, host, /*force_dialog=*/false);
}

uint8_t ExportFromPreview(OutputChooser& chooser, ExportHost& host) {
  if (!chooser.Ask(/*with_printer=*/false)) return kResultNothing;
  IREPORTGENERATOR* generator = chooser.GetSelected();
  if (generator == nullptr) return kResultNothing;
  return Export(*generator, host, /*force_dialog=*/true);
}

}  // namespace output
