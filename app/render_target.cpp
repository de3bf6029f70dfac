#include "app/render_target.h"

#include "platform/print/report_engine.h"

namespace app {

RenderTarget::RenderTarget(const platform::print::ReportLayout& layout, std::string keep_directory)
    : layout_(layout), binding_(layout), keep_directory_(std::move(keep_directory)) {}

int RenderTarget::Open() {
  job_.reset();
  finished_ = false;
  error_.clear();
  if (const int r = platform::print::ReportJob::Create(layout_, binding_, keep_directory_, &job_, &error_); r != 0)
    return kRenderNoPages;
  platform::print::ReportEngine& engine = job_->engine();
  engine.SetPrintMode(platform::print::kPrintModeSections);
  if (const int r = engine.Open(); r != 0) {
    job_.reset();
    return r;
  }
  // Page numbering is switched on only once the report is open.
  engine.SetPageNumbering(kPageNumberControl);
  return 0;
}

int RenderTarget::PrintBand(int32_t band) {
  if (!job_ || finished_) return platform::print::kPrintNotOpen;
  const int r = job_->engine().PrintBand(band);
  if (r == platform::print::kPrintWriteFailed) error_ = job_->write_error();
  return r;
}

int RenderTarget::Finish() {
  if (!job_ || finished_) return platform::print::kPrintNotOpen;
  const int r = job_->engine().Close();
  if (r != 0) {
    if (r == platform::print::kPrintWriteFailed) error_ = job_->write_error();
    return r;
  }
  finished_ = true;
  return 0;
}

// An unfinished report's pages are no output: kept ones are removed too, so
// that a page directory never holds a part of a report looking complete.
void RenderTarget::Close() {
  if (finished_) return;
  if (job_ && job_->queue().kept()) {
    job_->queue().RemovePages();
    pages_removed_ = !keep_directory_.empty();
  }
  job_.reset();
}

int32_t RenderTarget::PageCount() const { return job_ ? job_->engine().PageCount() : 0; }

}  // namespace app
