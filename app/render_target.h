// The order report's pages: a report target over the print engine. Bands
// arrive by number and are laid out on pages of the report layout; the
// report opens with PrintMode 3 and page numbering in ?REPORTPAGENUMBER.
// A finished report keeps its pages (the job) after Close for the preview
// and the output; an unfinished one is discarded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/print/layout.h"
#include "platform/print/report_job.h"
#include "platform/print/variable_binding.h"
#include "platform/ui/report_target.h"
#include "platform/values/var_ref.h"

namespace app {

inline constexpr const char* kPageNumberControl = "?REPORTPAGENUMBER";

// Result of Open when the page directory could not be made.
inline constexpr int kRenderNoPages = 90;

class RenderTarget : public platform::ReportTarget {
 public:
  // `layout` stays the caller's. keep_directory: where the page metafiles
  // stay after the run; empty for a private directory removed at the end.
  RenderTarget(const platform::print::ReportLayout& layout, std::string keep_directory);

  // The report's variables in the order of its bound controls. 0, or 1
  // when the number differs from the layout's.
  int Bind(const std::vector<platform::VarRef>& variables) { return binding_.BindInOrder(variables); }

  int Open() override;
  int PrintBand(int32_t band) override;
  int Finish() override;
  void Close() override;
  int32_t PageCount() const override;

  bool finished() const { return finished_; }
  // The finished report's pages; null before Finish or after a discard.
  platform::print::ReportJob* job() const { return finished_ ? job_.get() : nullptr; }
  // Why the last operation failed, for the user.
  const std::string& error() const { return error_; }
  // Whether Close removed the kept pages of a report that did not finish.
  bool pages_removed() const { return pages_removed_; }

 private:
  const platform::print::ReportLayout& layout_;
  platform::print::VariableBinding binding_;
  std::string keep_directory_;
  std::unique_ptr<platform::print::ReportJob> job_;
  bool finished_ = false;
  bool pages_removed_ = false;
  std::string error_;
};

}  // namespace app
