/*
 * Drives one export. Init fixes the page list, the generator and the error service, building a
 * service of its own when none is given. Run brackets the pages with BeginDocument and EndDocument
 * and exports each page through a fresh MetafileParser. It either loops directly or exports one
 * page per timer event while a progress window shows "Page i of n". ExportPage reads one page file
 * and feeds its box and records to the generator between BeginPage and EndPage. The first non-zero
 * result ends the run.
 */
#include "output/page_exporter.h"

#include "output/platform_error_service.h"
#include "platform/errors/error_manager.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_memory.h"

namespace output {

PageExporter::PageExporter(platform::Dialogs* dialogs) : dialogs_(dialogs) {}

PageExporter::~PageExporter() = default;

void PageExporter::Init(const std::vector<std::string>* pages, IREPORTGENERATOR* generator,
                        ErrorService* errors) {
  std::unique_ptr<platform::print::PageNameList> names;
  if (pages != nullptr) names = std::make_unique<platform::print::PageNameList>(*pages);
  Init(names.get(), generator, errors);
  // names_ is set only after the inner Init, because that Init resets it.
  names_ = std::move(names);
}

void PageExporter::Init(const platform::print::PageList* pages, IREPORTGENERATOR* generator,
                        ErrorService* errors) {
  names_.reset();
  WMFQUEUE = pages;
  REPORTGENERATOR = generator;
  if (errors != nullptr) {
    // A caller's service replaces one made here, and the objects behind it are freed.
    if (ERRORSCREATED) {  // a service of our own made earlier goes
      own_service_.reset();
      own_manager_.reset();
      STATUSERRORS.reset();
      ERRORSCREATED = false;
    }
    ERRORS = errors;
  } else if (!ERRORSCREATED) {
    own_manager_ = std::make_unique<platform::ErrorManager>();
    STATUSERRORS = std::make_unique<DialogPresenter>(dialogs_);
    own_manager_->SetPresenter(STATUSERRORS.get());
    own_service_ = std::make_unique<PlatformErrorService>(*own_manager_);
    ERRORS = own_service_.get();
    ERRORSCREATED = true;
  }
}

platform::Window* PageExporter::progress_window() const {
  return window_ != nullptr ? window_ : own_window_.get();
}

void PageExporter::OpenProgress(int32_t n) {
  // A new window is made on each call when no window was supplied.
  if (window_ == nullptr) {
    own_window_ = std::make_unique<platform::MemoryWindow>();
  }
  platform::Window* w = progress_window();
  // The window has no picture control of its own: the icon's name stands in.
  controls_.image = w->CreateControl(platform::ControlType::kString, 0);
  controls_.user_string = w->CreateControl(platform::ControlType::kString, 0);
  controls_.thermometer = w->CreateControl(platform::ControlType::kProgress, 0);
  controls_.pct_text = w->CreateControl(platform::ControlType::kString, 0);
  w->SetText(controls_.image, REPORTGENERATOR->GetIconName());
  w->SetText(controls_.user_string, "Exporting to " + REPORTGENERATOR->GetDisplayName());
  w->SetRangeLow(controls_.thermometer, 0);
  w->SetRangeHigh(controls_.thermometer, 100);
  w->SetProgress(controls_.thermometer, 0);
  w->SetText(controls_.pct_text, "Page 0 of " + std::to_string(n));
  for (int32_t c : {controls_.image, controls_.user_string, controls_.thermometer,
                    controls_.pct_text}) {
    w->Display(c);
  }
}

void PageExporter::CloseProgress() {
  platform::Window* w = progress_window();
  if (w == nullptr) return;
  for (int32_t c : {controls_.image, controls_.user_string, controls_.thermometer,
                    controls_.pct_text}) {
    // A zero number means the control was never created.
    if (c != 0) w->DestroyControl(c);
  }
  controls_ = ProgressControls{};
}

uint8_t PageExporter::Run(bool show_progress) {
  // Without Init, there is nothing to export.
  if (REPORTGENERATOR == nullptr || WMFQUEUE == nullptr) return kResultNothing;
  // A fresh parser is made for each run and released at its end.
  PARSER = std::make_unique<MetafileParser>();
  PARSER->SetTempImagePath(temp_image_path_);
  const auto n = static_cast<int32_t>(WMFQUEUE->size());
  // When BeginDocument fails, no page is exported.
  uint8_t result = REPORTGENERATOR->BeginDocument(n);
  if (result == 0) {
    if (show_progress) {
      result = RunWithProgress(n);
    } else {
      // With n = 0, this loop does not run, EndDocument is not called, and the result stays 0.
      for (int32_t i = 1; i <= n && result == 0; ++i) {
        result = ExportPage(static_cast<size_t>(i - 1));
        // EndDocument follows only a successful last page.
        if (result == 0 && i == n) result = REPORTGENERATOR->EndDocument();
      }
    }
  }
  PARSER.reset();
  return result;
}

// One page per timer event, so that the window stays responsive in between;
// other events are ignored (the window has no cancel control).
uint8_t PageExporter::RunWithProgress(int32_t n) {
  platform::EventLoop own_loop;
  platform::EventLoop* loop = loop_ != nullptr ? loop_ : &own_loop;
  OpenProgress(n);
  uint8_t result = 0;
  int32_t i = 0;
  bool open = true;
  // The timer is set before the first wait. It is set to 0 while a page is exported and set again
  // before the next page.
  loop->SetTimer(1);
  while (open) {
    platform::Event event = loop->TakeNext();
    if (event.kind == platform::EventKind::kNone ||
        event.kind == platform::EventKind::kCloseWindow) {
      // Closed from outside before the last page: the export is incomplete
      // and must not pass for a finished one.
      if (i < n) result = kResultNothing;
      break;
    }
    if (event.kind != platform::EventKind::kTimer) continue;
    loop->SetTimer(0);
    // With n = 0, the first timer event ends the loop with result 0.
    if (++i > n) break;
    platform::Window* w = progress_window();
    w->SetText(controls_.pct_text, "Page " + std::to_string(i) + " of " + std::to_string(n));
    // The product is computed in 64 bits. For example, page 1 of 3 shows 33.
    w->SetProgress(controls_.thermometer, static_cast<int32_t>(int64_t{i} * 100 / n));
    w->Display(controls_.pct_text);
    w->Display(controls_.thermometer);
    result = ExportPage(static_cast<size_t>(i - 1));
    if (result != 0) break;  // EndDocument is not called after a failed page
    if (i == n) {
      result = REPORTGENERATOR->EndDocument();
      open = false;
    } else {
      loop->SetTimer(1);
    }
  }
  // The timer is cleared whichever way the loop ended.
  loop->SetTimer(0);
  CloseProgress();
  return result;
}

uint8_t PageExporter::ExportPage(size_t index) {
  const std::string name = WMFQUEUE->Name(index);
  MetafileParser& p = *PARSER;
  p.StartPage(name, REPORTGENERATOR, ERRORS);
  int result = p.OpenFile();
  if (result == 0) result = p.ReadHeader();
  if (result == 0) {
    // Trailing blanks are clipped. An all-blank name makes npos + 1 wrap to 0, which gives an
    // empty name.
    std::string clipped = name.substr(0, name.find_last_not_of(' ') + 1);
    result = REPORTGENERATOR->BeginPage(clipped, p.BoxLeft(), p.BoxTop(), p.BoxRight(),
                                        p.BoxBottom());
  }
  if (result == 0) result = p.ParseRecords();
  if (result == 0) {
    result = REPORTGENERATOR->EndPage();
    if (result == 0) result = p.CloseFile();
  }
  p.CloseFile();  // after a failure the page file is let go without a message
  p.ClearTables();
  // Results are bytes; a value that would wrap to 0 must still stop.
  if (result != 0 && static_cast<uint8_t>(result) == 0) return kResultFatal;
  return static_cast<uint8_t>(result);
}

}  // namespace output
