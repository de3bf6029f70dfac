/*
 * Turns one report band's controls into page items. RenderBand walks the controls in order and
 * makes a text, line or box item for each drawable one. It skips progress and button controls, so
 * items do not correspond one to one with controls. Text controls take their text from
 * ControlDisplayText and are measured with a font from a ControlFonts list when its size matches
 * the band, else with a font looked up per control. ItemTop, ItemBottom and OffsetItem measure and
 * move items of any of the three shapes.
 */
#include "platform/print/band_renderer.h"

#include <algorithm>

namespace platform::print {

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// Fills the text item in place: a page holds hundreds of texts, and every
// move of one copies its two strings.
void RenderString(const ControlLayout& c, const ControlFont* font, const BandContext& ctx, PageItem* item) {
  item->control = c.number;
  PageText& t = item->shape.emplace<PageText>();
  t.text = ControlDisplayText(c, ctx);
  t.colour = c.colour;
  // A transparent control gets no background; any other control's text is drawn on white.
  t.background = c.transparent ? kNoColour : kWhite;
  TextExtent extent;
  if (font != nullptr) {
    t.font = font->spec;
    // A cached entry already holds the metrics, so no catalog lookup is made for each text.
    extent = FontCatalog::Measure(*font->metrics, t.text);
  } else {
    t.font = ctx.layout->FontOf(c);
    extent = ctx.fonts->Measure(t.font, t.text);
  }
  // An "auto" width holds the text and its justification offset.
  const int width = c.width.automatic ? extent.width + c.justify_offset : c.width.value;
  const int height = c.height.automatic ? extent.height : c.height.value;
  t.box = Rect{c.x, c.y, c.x + width, c.y + height};
  switch (c.justify) {
    case Justify::kLeft:
      // For x 100, width 200, offset 5 and text width 50: left puts the text at 105, right at
      // 100+200-5-50 = 245, and centre at 100+(200-50)/2+5 = 180.
      t.x = c.x + c.justify_offset;
      break;
    case Justify::kRight:
      t.x = c.x + width - c.justify_offset - extent.width;
      break;
    case Justify::kCentre:
      t.x = c.x + (width - extent.width) / 2 + c.justify_offset;
      break;
  }
  t.y = c.y;
}

PageItem RenderLine(const ControlLayout& c) {
  PageLine l;
  l.x1 = c.x;
  l.y1 = c.y;
  // Lines and boxes take width and height as fixed values, and the line runs from (x, y) to the
  // opposite corner.
  l.x2 = c.x + c.width.value;
  l.y2 = c.y + c.height.value;
  // Without a line width of its own, a line or box border uses the default width.
  l.width = c.line_width.value_or(kDefaultLineWidth);
  l.colour = c.colour;
  return PageItem{c.number, l};
}

PageItem RenderBox(const ControlLayout& c) {
  PageBox b;
  b.box = Rect{c.x, c.y, c.x + c.width.value, c.y + c.height.value};
  b.border_width = c.line_width.value_or(kDefaultLineWidth);
  b.border_colour = c.colour;
  b.fill = c.fill;
  return PageItem{c.number, b};
}

}  // namespace

std::string ControlDisplayText(const ControlLayout& c, const BandContext& ctx) {
  std::string text;
  // The context's page-number control shows the page number whatever its use or text; a control
  // number of 0 means no such control.
  if (ctx.page_number_control != 0 && c.number == ctx.page_number_control) {
    text = std::to_string(ctx.page_number);
  } else if (!c.use.empty()) {
    // A bound control without a binding in the context is left empty.
    if (ctx.binding) text = ctx.binding->ControlText(c);
  } else if (!c.page_number) {
    text = c.text;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<ControlFont> ControlFonts(const BandLayout& band, const ReportLayout& layout, FontCatalog& fonts) {
  // The list has one entry per control so that index k matches; entries for controls other than
  // strings stay default.
  std::vector<ControlFont> out(band.controls.size());
  for (size_t k = 0; k < band.controls.size(); ++k) {
    if (band.controls[k].kind != ControlKind::kString) continue;
    out[k].spec = layout.FontOf(band.controls[k]);
    out[k].metrics = &fonts.Metrics(out[k].spec);
  }
  return out;
}

std::vector<PageItem> RenderBand(const BandLayout& band, const BandContext& ctx) {
  std::vector<PageItem> items;
  items.reserve(band.controls.size());
  // A list of a different size is ignored, and each text then looks up its own font.
  const bool cached = ctx.control_fonts != nullptr && ctx.control_fonts->size() == band.controls.size();
  for (size_t k = 0; k < band.controls.size(); ++k) {
    const ControlLayout& c = band.controls[k];
    switch (c.kind) {
      case ControlKind::kString:
        // The item is created at the end of the vector and filled in place.
        RenderString(c, cached ? &(*ctx.control_fonts)[k] : nullptr, ctx, &items.emplace_back());
        break;
      case ControlKind::kLine:
        items.push_back(RenderLine(c));
        break;
      case ControlKind::kBox:
        items.push_back(RenderBox(c));
        break;
      case ControlKind::kProgress:
      case ControlKind::kButton:
        break;  // window controls draw nothing on a page
    }
  }
  return items;
}

int ItemTop(const PageItem& item) {
  // The top is the smaller of the box's top and the text's y, which stays correct if the two
  // differ.
  if (auto* t = std::get_if<PageText>(&item.shape)) return std::min(t->box.top, t->y);
  // A line can run upwards, with y2 above y1, so the smaller of its two y values is taken.
  if (auto* l = std::get_if<PageLine>(&item.shape)) return std::min(l->y1, l->y2);
  return std::get<PageBox>(item.shape).box.top;
}

int ItemBottom(const PageItem& item) {
  if (auto* t = std::get_if<PageText>(&item.shape)) return t->box.bottom;
  if (auto* l = std::get_if<PageLine>(&item.shape)) return std::max(l->y1, l->y2);
  return std::get<PageBox>(item.shape).box.bottom;
}

void OffsetItem(PageItem* item, int dx, int dy) {
  // Every coordinate of the shape moves by dx and dy; for a text, the box and the drawing point
  // move together.
  auto move_rect = [&](Rect* r) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
  };
  if (auto* t = std::get_if<PageText>(&item->shape)) {
    move_rect(&t->box);
    t->x += dx;
    t->y += dy;
  } else if (auto* l = std::get_if<PageLine>(&item->shape)) {
    l->x1 += dx;
    l->x2 += dx;
    l->y1 += dy;
    l->y2 += dy;
  } else {
    move_rect(&std::get<PageBox>(item->shape).box);
  }
}

}  // namespace platform::print
