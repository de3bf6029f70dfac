// One report run from first band to printed output: the fonts, the page
// queue (private temporary directory unless a keep-directory is given), the
// metafile sink and the engine, owned together. The report procedure prints
// bands through engine(); afterwards the pages are previewed, printed or
// handed to an exporter through queue().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/print/font_catalog.h"
#include "platform/print/page_queue.h"
#include "platform/print/page_render.h"
#include "platform/print/report_engine.h"

namespace platform::print {

class ReportJob {
 public:
  // Result 0, or the errno of the page directory that could not be made
  // (`error` says which). `layout` and `binding` stay the caller's.
  static int Create(const ReportLayout& layout, ReportBinding& binding, const std::string& keep_directory,
                    std::unique_ptr<ReportJob>* out, std::string* error = nullptr);

  ReportEngine& engine() { return *engine_; }
  PageQueue& queue() { return *queue_; }
  FontCatalog& fonts() { return fonts_; }
  // Why the last page could not be written, when the engine says so.
  const std::string& write_error() const { return sink_->last_error(); }

  // Preview images of every page (PAGE00001.PNG...) in `directory`.
  int WritePreview(const std::string& directory, int dpi, std::vector<std::string>* files,
                   std::string* error = nullptr);
  int WritePdf(const std::string& path, std::string* error = nullptr);
  // Writes the pages to a PDF beside the pages and sends it to `printer`
  // (ConfiguredPrinter() when empty). kNoPrinter when there is none.
  int Print(const std::string& printer, std::string* error = nullptr);

 private:
  ReportJob() = default;

  FontCatalog fonts_;
  std::unique_ptr<PageQueue> queue_;
  std::unique_ptr<MetafilePageSink> sink_;
  std::unique_ptr<ReportEngine> engine_;
};

}  // namespace platform::print
