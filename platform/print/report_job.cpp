/*
 * Builds and owns one report run. Create makes the page queue first, then a metafile sink that
 * writes into it, then an engine that draws through the fonts and that sink, so each piece is
 * built after the one it refers to. The output methods read the finished pages back from the
 * queue, and Print goes through a PDF and the printer.
 */
#include "platform/print/report_job.h"

#include <cstdio>

#include "platform/print/printer.h"

namespace platform::print {

int ReportJob::Create(const ReportLayout& layout, ReportBinding& binding, const std::string& keep_directory,
                      std::unique_ptr<ReportJob>* out, std::string* error) {
  std::unique_ptr<ReportJob> job(new ReportJob());
  // A failed queue leaves `out` unassigned and drops the half-built job; the queue's own code is
  // returned.
  if (int r = PageQueue::Create(keep_directory, &job->queue_, error); r != 0) return r;
  job->sink_ = std::make_unique<MetafilePageSink>(*job->queue_);
  job->engine_ = std::make_unique<ReportEngine>(layout, job->fonts_, binding, *job->sink_);
  *out = std::move(job);
  return 0;
}

int ReportJob::WritePreview(const std::string& directory, int dpi, std::vector<std::string>* files,
                            std::string* error) {
  return WritePreviewPngs(*queue_, fonts_, directory, dpi, files, error);
}

int ReportJob::WritePdf(const std::string& path, std::string* error) {
  return platform::print::WritePdf(*queue_, fonts_, path, error);
}

int ReportJob::Print(const std::string& printer, std::string* error) {
  const std::string destination = printer.empty() ? ConfiguredPrinter() : printer;
  if (destination.empty()) {
    if (error) *error = "no printer is configured";
    return kNoPrinter;
  }
  const std::string pdf = queue_->directory() + "/REPORT.PDF";
  // Every render failure is reported as kPrintJobFailed, and `error` keeps the render's message.
  if (int r = WritePdf(pdf, error); r != kRenderOk) return kPrintJobFailed;
  const int result = SendToPrinter(pdf, destination, error);
  // lp has copied the file into the spool; a kept directory keeps only pages.
  std::remove(pdf.c_str());
  return result;
}

}  // namespace platform::print
