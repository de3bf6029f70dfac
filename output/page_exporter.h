// PageExporter walks the page queue: the metafile reader turns each page
// file into drawing objects for the chosen generator, one page per step of
// the progress window ("Exporting to HTML", "Page i of n").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/error_service.h"
#include "output/metafile_parser.h"
#include "output/report_generator.h"
#include "platform/print/page_list.h"

namespace platform {
class Dialogs;
class ErrorManager;
class EventLoop;
class ErrorPresenter;
class MemoryWindow;
class Window;
}  // namespace platform

namespace output {

class PageExporter {
 public:
  // Control numbers of the progress window, once Run has opened it.
  struct ProgressControls {
    int32_t image = 0;        // ?IMAGEGENERATOR: the generator's icon name
    int32_t user_string = 0;  // ?PROGRESS:USERSTRING
    int32_t thermometer = 0;  // ?PROGRESS:THERMOMETER, 0..100
    int32_t pct_text = 0;     // ?PROGRESS:PCTTEXT
  };
  static constexpr const char* kProgressTitle = "Progress...";

  // dialogs: where an error service the exporter makes for itself shows its
  // messages (may be null).
  explicit PageExporter(platform::Dialogs* dialogs = nullptr);
  ~PageExporter();
  PageExporter(const PageExporter&) = delete;
  PageExporter& operator=(const PageExporter&) = delete;

  // pages: page metafile names in page order (blank-padding allowed); stays
  // the caller's. errors null: the exporter uses one of its own.
  void Init(const std::vector<std::string>* pages, IREPORTGENERATOR* generator,
            ErrorService* errors);
  // The same over the page queue (or any page list), which stays the caller's.
  void Init(const platform::print::PageList* pages, IREPORTGENERATOR* generator, ErrorService* errors);
  // The window the progress is shown in (not owned); without one the
  // exporter keeps the progress in a window of its own that has no screen.
  void SetProgressWindow(platform::Window* window) { window_ = window; }
  // The event loop whose timer drives the pages (not owned); without one the
  // exporter runs a loop of its own that delivers timer events at once.
  void SetEventLoop(platform::EventLoop* loop) { loop_ = loop; }
  // Directory where the images of IMAGE objects are found (see the reader).
  void SetTempImagePath(std::string dir) { temp_image_path_ = std::move(dir); }

  // The export's result: 0, or the first non-zero result of a generator
  // operation or of reading a page; 5 when the progress window was closed
  // before the last page.
  uint8_t Run(bool show_progress);

  const ProgressControls& controls() const { return controls_; }
  platform::Window* progress_window() const;

 private:
  uint8_t ExportPage(size_t index);
  uint8_t RunWithProgress(int32_t n);
  void OpenProgress(int32_t n);
  void CloseProgress();

  platform::Dialogs* dialogs_;
  ErrorService* ERRORS = nullptr;
  std::unique_ptr<platform::ErrorManager> own_manager_;
  std::unique_ptr<platform::ErrorPresenter> STATUSERRORS;
  std::unique_ptr<ErrorService> own_service_;
  bool ERRORSCREATED = false;
  const platform::print::PageList* WMFQUEUE = nullptr;
  std::unique_ptr<platform::print::PageNameList> names_;  // WMFQUEUE over a caller's names
  std::unique_ptr<MetafileParser> PARSER;
  IREPORTGENERATOR* REPORTGENERATOR = nullptr;
  platform::Window* window_ = nullptr;
  platform::EventLoop* loop_ = nullptr;
  std::unique_ptr<platform::MemoryWindow> own_window_;
  ProgressControls controls_;
  std::string temp_image_path_;
};

}  // namespace output
