// The report engine: prints bands of a report layout onto pages.
//
// Detail bands flow down the report's detail area one after another; the
// page header, footer and form are drawn on every page at their own
// positions. Band rules:
//  - TOGETHER: the band is never split across pages (unless it is taller
//    than the whole detail area, when nothing else can be done).
//  - WITHPRIOR(n): the band stays on the page of the n bands printed before
//    it; WITHNEXT(n): on the page of the n bands printed after it. When a
//    band does not fit, the earlier bands it is tied to move to the next
//    page with it, bringing their own ties along (as many of the nearest as
//    fit there). A tie between two prints of the same band is soft: a list
//    of records (the items of an order) breaks between any two of them, so
//    it fills its pages, but its first record stays with its heading.
//  - Any other band that does not fit is split between controls: the part
//    that fits stays, the rest continues at the top of the next page. A
//    band whose first part would hold no control moves on whole instead;
//    blank space at the bottom of a band is dropped at a page end.
//
// A page is handed to the PageSink as soon as it is complete (when the next
// page starts, or at Close), so only one page is ever held in memory.
#pragma once

#include <string>
#include <vector>

#include "platform/print/band_renderer.h"
#include "platform/print/font_catalog.h"
#include "platform/print/layout.h"
#include "platform/print/page_model.h"
#include "platform/print/report_binding.h"

namespace platform::print {

// Receives finished pages in page order.
class PageSink {
 public:
  virtual ~PageSink() = default;
  // 0 on success; any other value stops the report (kPrintWriteFailed).
  virtual int WritePage(const PageModel& page) = 0;
};

// Result codes of the engine.
inline constexpr int kPrintOk = 0;
inline constexpr int kPrintNotOpen = 1;      // PrintBand before Open or after Close
inline constexpr int kPrintNoSuchBand = 2;   // no detail band with that number
inline constexpr int kPrintNoSuchControl = 3;
inline constexpr int kPrintWriteFailed = 4;  // the sink failed; see sink_result()

// PrintMode: the platform's default and the value the order report sets.
inline constexpr int kPrintModeDefault = 2;
inline constexpr int kPrintModeSections = 3;

class ReportEngine {
 public:
  // All four stay the caller's and must outlive the engine.
  ReportEngine(const ReportLayout& layout, FontCatalog& fonts, ReportBinding& binding, PageSink& sink);

  // PrintMode is read when the report opens. Pages always carry the object
  // markers an exporter needs; mode 3 also marks each band as a section
  // (named after the band) so a reader can tell the bands apart.
  void SetPrintMode(int mode) { print_mode_ = mode; }
  int PrintMode() const { return print_mode_; }

  int Open();
  // Switches page numbering on for a string control of the header or
  // footer (PageNo): it then shows the number of the page it is drawn on.
  int SetPageNumbering(int control_number);
  int SetPageNumbering(const std::string& control_name);
  // Prints the detail band with this number at the current position.
  int PrintBand(int number);
  // Completes the last page. A report that printed no band has no page.
  int Close();

  bool IsOpen() const { return open_; }
  int PageCount() const { return pages_written_; }
  // What the sink returned when a page could not be written.
  int sink_result() const { return sink_result_; }

 private:
  struct Placed {
    int band = 0;
    std::string name;
    int height = 0;
    int with_prior = 0;            // how many bands before it it keeps to
    int with_next = 0;             // how many bands after it keep to its page
    std::vector<PageItem> items;   // relative to the detail area, y from the band's top
  };

  void StartPage();
  int FinishPage();
  int NewPage();
  void Place(Placed placed);
  int PlaceSplit(const BandLayout& band, std::vector<PageItem> items);
  // Index of the earliest band on the page that a band printed at `index`
  // is tied to directly; `index` when none.
  size_t TiedBack(size_t index, int band, int with_prior) const;
  // Index of the earliest band that must move along with it.
  size_t TiedFrom(size_t index, int band, int with_prior) const;
  int FindCut(const std::vector<PageItem>& items, int from, int avail) const;
  BandContext Context(const BandLayout& band);
  void AddFixedBand(const BandLayout* band, PageModel* page);

  const ReportLayout& layout_;
  FontCatalog& fonts_;
  ReportBinding& binding_;
  PageSink& sink_;
  // The fonts of each band's controls by band position in the layout,
  // looked up when the band is first drawn.
  std::vector<std::vector<ControlFont>> band_fonts_;
  std::vector<bool> band_fonts_ready_;
  int print_mode_ = kPrintModeDefault;
  bool sections_ = false;
  bool open_ = false;
  int page_number_control_ = 0;
  int error_ = kPrintOk;
  int sink_result_ = 0;

  // The page being filled.
  bool page_started_ = false;
  PageModel page_;              // form and header from the page's start; the rest when it is finished
  std::vector<Placed> current_; // detail bands on the page, top to bottom
  int used_ = 0;                // height of the detail area in use
  int pages_written_ = 0;
};

}  // namespace platform::print
