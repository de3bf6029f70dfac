// Turns one band of a layout into drawing items, relative to the band's
// top-left corner: texts resolved (fixed, bound or page number), "auto"
// sizes measured, justification applied.
#pragma once

#include <vector>

#include "platform/print/font_catalog.h"
#include "platform/print/layout.h"
#include "platform/print/page_model.h"
#include "platform/print/report_binding.h"

namespace platform::print {

// Pen width of lines and boxes whose layout gives none: 1/100 inch.
inline constexpr int kDefaultLineWidth = 10;

// The font a string control draws with, looked up once per report.
struct ControlFont {
  FontSpec spec;                         // ReportLayout::FontOf(control)
  const SizedMetrics* metrics = nullptr;  // FontCatalog::Metrics(spec)
};

struct BandContext {
  const ReportLayout* layout = nullptr;
  FontCatalog* fonts = nullptr;
  ReportBinding* binding = nullptr;
  int page_number = 0;
  int page_number_control = 0;  // 0: page numbering is off
  // The fonts of the band's controls by position (none: looked up per text).
  const std::vector<ControlFont>* control_fonts = nullptr;
};

// The fonts of a band's controls, for BandContext::control_fonts.
std::vector<ControlFont> ControlFonts(const BandLayout& band, const ReportLayout& layout, FontCatalog& fonts);

// The items of `band` with coordinates relative to the band.
std::vector<PageItem> RenderBand(const BandLayout& band, const BandContext& context);

// The text a string control shows: page number, bound variable or fixed
// text, with trailing blanks removed (they draw nothing and would only widen
// an "auto" control).
std::string ControlDisplayText(const ControlLayout& control, const BandContext& context);

// Vertical extent of an item, for finding where a band may be split.
int ItemTop(const PageItem& item);
int ItemBottom(const PageItem& item);

// Moves an item by (dx, dy).
void OffsetItem(PageItem* item, int dx, int dy);

}  // namespace platform::print
