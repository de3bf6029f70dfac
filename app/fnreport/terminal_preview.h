// The print preview of fnreport: the pages written as PNG files when a
// preview directory is given, then the user's confirmation. A person at a
// terminal chooses between printing (the chosen output), saving as HTML
// (the preview's save-as) and closing without output; without a person, or
// with --yes, the output is confirmed without asking.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "app/render_target.h"
#include "platform/ui/dialog.h"
#include "platform/ui/report_target.h"

namespace app {

class TerminalPreview : public platform::ReportPreview {
 public:
  struct Settings {
    std::string png_directory;  // empty: no images
    bool ask = false;           // a person confirms
    bool quiet = false;
    std::string confirm_text = "Print";
    // Runs first: the progress display gives the terminal back.
    std::function<void()> on_show;
  };
  // The report shown must be `target`; save_as runs the preview's save-as.
  TerminalPreview(RenderTarget* target, platform::Dialogs* dialogs, std::ostream* out, Settings settings,
                  std::function<void()> save_as);

  bool Show(platform::ReportTarget& report) override;
  // Failure to write the images, for the caller to report.
  const std::string& error() const { return error_; }
  bool shown() const { return shown_; }

  static constexpr int kPreviewDpi = 96;

 private:
  RenderTarget* target_;
  platform::Dialogs* dialogs_;
  std::ostream* out_;
  Settings settings_;
  std::function<void()> save_as_;
  std::string error_;
  bool shown_ = false;
};

}  // namespace app
