/*
 * Shows a finished report as a terminal preview: Show hands the terminal back through on_show, may
 * write the job's pages as PNG images, then either confirms at once or asks the user. The question
 * repeats after each Save as HTML, which runs the save-as callback, until the user prints or
 * closes.
 */
#include "app/fnreport/terminal_preview.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

namespace app {

TerminalPreview::TerminalPreview(RenderTarget* target, platform::Dialogs* dialogs, std::ostream* out,
                                 Settings settings, std::function<void()> save_as)
    : target_(target), dialogs_(dialogs), out_(out), settings_(std::move(settings)), save_as_(std::move(save_as)) {}

bool TerminalPreview::Show(platform::ReportTarget& report) {
  shown_ = true;
  if (settings_.on_show) settings_.on_show();
  platform::print::ReportJob* job = target_->job();
  // Without a job, or when a report other than the target is passed, Show returns false with no
  // error set; shown_ is already true by then.
  if (job == nullptr || &report != target_) return false;
  if (!settings_.png_directory.empty()) {
    std::vector<std::string> files;
    std::error_code ec;
    std::filesystem::create_directories(settings_.png_directory, ec);
    if (job->WritePreview(settings_.png_directory, kPreviewDpi, &files, &error_) != 0) {
      // Without its images the preview cannot be looked at; nothing is output,
      // and the images already written go (only files: never a device).
      if (error_.empty()) error_ = "the preview pages could not be written to " + settings_.png_directory;
      // lstat does not follow links, so only entries that are regular files themselves are
      // unlinked.
      for (const std::string& f : files)
        if (struct stat st {}; ::lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(f.c_str());
      if (!files.empty()) error_ += "; the preview pages written before were removed";
      return false;
    }
    if (!settings_.quiet)
      *out_ << "Preview: " << files.size() << " page image(s) in " << settings_.png_directory << "\n";
  }
  if (!settings_.ask) return true;
  for (;;) {
    platform::ChoiceRequest request;
    request.title = "Print Preview: " + std::to_string(report.PageCount()) + " page(s)";
    request.items = {{"", settings_.confirm_text}, {"", "Save as HTML"}, {"", "Close without output"}};
    request.selected = 1;
    int chosen = 0;
    // Choices are 1-based item positions: 1 confirms, 2 saves as HTML, 3 closes. A dialog that
    // fails or is dismissed counts as closing.
    if (!dialogs_->Choose(request, &chosen) || chosen == 3) return false;
    if (chosen == 1) return true;
    if (save_as_) save_as_();
  }
}

}  // namespace app
