// A small report layout and a page sink that keeps pages, shared by the
// report engine tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/print/layout_parser.h"
#include "platform/print/report_engine.h"

namespace platform::print::testing {

// Detail area 1000 high. Fonts are installed ones (fonts-dejavu-core).
inline constexpr const char* kTestLayout = R"(
RESOURCE 'TEST_RSC' KEY 'Test$Test'
REPORT 'R' AT(1000,2000,6500,1000) FONT('DejaVu Sans',10,REGULAR)
  HEADER ?HEADER #1 AT(1000,1000,6500,300)
    STRING ?TITLE #2 AT(0,0,6500,200) TEXT('Title') CENTER TRN
  END
  FOOTER ?FOOTER #3 AT(1000,9000,6500,300)
    STRING ?PAGETEXT #4 AT(0,0,500,200) TEXT('Page ') LEFT TRN
    STRING ?PAGENUMBER #5 AT(500,0,,) PAGENO PIC('N3') FONT('DejaVu Sans Mono',8,REGULAR) LEFT
  END
  FORM ?FORM #6 AT(1000,1000,6500,9000)
    BOX ?FRAME #7 AT(0,0,6500,9000) COLOR(000000)
  END
  DETAIL ?PLAIN #10 HEIGHT(300)
    STRING ?V #11 AT(0,0,,) USE(V) PIC('s10') LEFT TRN
  END
  DETAIL ?TALL #20 HEIGHT(600)
    STRING ?T1 #21 AT(0,0,1000,200) TEXT('top') LEFT TRN
    STRING ?T2 #22 AT(0,400,1000,200) TEXT('bottom') LEFT TRN
  END
  DETAIL ?TALLTOGETHER #30 HEIGHT(600) TOGETHER
    STRING ?U1 #31 AT(0,0,1000,200) TEXT('top') LEFT TRN
    STRING ?U2 #32 AT(0,400,1000,200) TEXT('bottom') LEFT TRN
  END
  DETAIL ?PRIOR #40 HEIGHT(300) WITHPRIOR(1)
    LINE ?L40 #41 AT(0,150,6500,0) COLOR(000000)
  END
  DETAIL ?NEXT #50 HEIGHT(300) WITHNEXT(1)
    LINE ?L50 #51 AT(0,10,6500,0) COLOR(000000)
  END
  DETAIL ?PRIOR2 #60 HEIGHT(200) WITHPRIOR(2)
    LINE ?L60 #61 AT(0,10,6500,0) COLOR(000000)
  END
  DETAIL ?HEADING #90 HEIGHT(100) WITHPRIOR(1) WITHNEXT(1)
    LINE ?L90 #91 AT(0,10,6500,0) COLOR(000000)
  END
  DETAIL ?TOTALS #95 HEIGHT(300) WITHPRIOR(1)
    LINE ?L95 #96 AT(0,10,6500,0) COLOR(000000)
  END
  DETAIL ?PADDED #80 HEIGHT(800)
    STRING ?P1 #81 AT(0,0,1000,200) TEXT('padded') LEFT TRN
  END
  DETAIL ?HUGE #70 HEIGHT(2500) TOGETHER
    LINE ?L71 #71 AT(0,100,6500,0) COLOR(000000)
    LINE ?L72 #72 AT(0,1500,6500,0) COLOR(000000)
    LINE ?L73 #73 AT(0,2400,6500,0) COLOR(000000)
  END
END
)";

// A parse failure is a non-fatal EXPECT that reports the layout line and message. The resource is
// returned either way, so callers indexing reports must cope with it being empty.
inline LayoutResource ParseTestLayout() {
  LayoutResource res;
  LayoutError err;
  EXPECT_EQ(ParseLayout(kTestLayout, &res, &err), 0) << err.line << ": " << err.message;
  return res;
}

// Every page is stored, even the one reported as failing, because it is pushed before the check.
// With fail_from = 1 the first page is kept and 28 is returned; with 0 every write returns 0.
class KeepPages : public PageSink {
 public:
  int WritePage(const PageModel& page) override {
    pages.push_back(page);
    return fail_from > 0 && static_cast<int>(pages.size()) >= fail_from ? 28 : 0;
  }
  std::vector<PageModel> pages;
  // Counts pages from 1; 0 means writing never fails.
  int fail_from = 0;  // the page from which writing fails (1-based); 0 never
};

// Texts drawn for a control on a page.
inline std::vector<std::string> TextsOf(const PageModel& page, int control) {
  std::vector<std::string> out;
  for (const PageItem& item : page.items) {
    // control is the layout's #number, so texts of header, footer, form and bands can be told
    // apart. Only PageText shapes are collected, in drawing order.
    if (item.control != control) continue;
    if (auto* t = std::get_if<PageText>(&item.shape)) out.push_back(t->text);
  }
  return out;
}

inline int CountItems(const PageModel& page, int control) {
  int n = 0;
  // Counts items of every shape kind (text, line, box) that belong to the control.
  for (const PageItem& item : page.items) n += item.control == control;
  return n;
}

}  // namespace platform::print::testing
