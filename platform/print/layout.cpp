/*
 * Lookups over a parsed layout, each a linear scan in declaration order that returns a pointer
 * into the layout's own vectors, or nullptr when nothing matches. The first match wins, so a
 * repeated name or band number yields the earlier entry. The pointers stay valid only while the
 * owning vectors are neither resized nor moved. FontOf builds a control's font by laying its
 * optional parts over the report font.
 */
#include "platform/print/layout.h"

namespace platform::print {

namespace {

// Returns the first control that satisfies pred, or nullptr. Report and window control searches
// share it.
template <typename Controls, typename Pred>
const ControlLayout* FindIn(const Controls& controls, Pred pred) {
  for (const ControlLayout& c : controls) {
    if (pred(c)) return &c;
  }
  return nullptr;
}

}  // namespace

const BandLayout* ReportLayout::FindBand(int number) const {
  for (const BandLayout& b : bands) {
    if (b.number == number) return &b;
  }
  return nullptr;
}

const BandLayout* ReportLayout::FindBand(const std::string& band_name) const {
  for (const BandLayout& b : bands) {
    if (b.name == band_name) return &b;
  }
  return nullptr;
}

const BandLayout* ReportLayout::FirstOfKind(BandKind kind) const {
  for (const BandLayout& b : bands) {
    if (b.kind == kind) return &b;
  }
  return nullptr;
}

// Scans the bands in order and each band's controls in order. `band` is written only on a hit and
// is left untouched on a miss.
const ControlLayout* ReportLayout::FindControl(int number, const BandLayout** band) const {
  for (const BandLayout& b : bands) {
    if (const ControlLayout* c = FindIn(b.controls, [&](const ControlLayout& x) { return x.number == number; })) {
      if (band) *band = &b;
      return c;
    }
  }
  return nullptr;
}

const ControlLayout* ReportLayout::FindControl(const std::string& control_name,
                                               const BandLayout** band) const {
  for (const BandLayout& b : bands) {
    if (const ControlLayout* c =
            FindIn(b.controls, [&](const ControlLayout& x) { return x.name == control_name; })) {
      if (band) *band = &b;
      return c;
    }
  }
  return nullptr;
}

// Takes controls with a USE variable or PAGENO, band by band and then control by control, so each
// control keeps the same position for a given layout.
std::vector<const ControlLayout*> ReportLayout::BoundControls() const {
  std::vector<const ControlLayout*> out;
  for (const BandLayout& b : bands) {
    for (const ControlLayout& c : b.controls) {
      if (c.IsBound()) out.push_back(&c);
    }
  }
  return out;
}

// Each part the override has replaces only that part. A report font of (face F, 10, regular) with
// an override of just {points 12} gives (F, 12, regular).
FontSpec ReportLayout::FontOf(const ControlLayout& control) const {
  FontSpec spec = font;
  if (control.font) {
    if (control.font->face) spec.face = *control.font->face;
    if (control.font->points) spec.points = *control.font->points;
    if (control.font->style) spec.style = *control.font->style;
  }
  return spec;
}

const ControlLayout* WindowLayout::FindControl(int number) const {
  return FindIn(controls, [&](const ControlLayout& x) { return x.number == number; });
}

const ControlLayout* WindowLayout::FindControl(const std::string& control_name) const {
  return FindIn(controls, [&](const ControlLayout& x) { return x.name == control_name; });
}

const WindowLayout* LayoutResource::FindWindow(const std::string& window_name) const {
  for (const WindowLayout& w : windows) {
    if (w.name == window_name) return &w;
  }
  return nullptr;
}

const ReportLayout* LayoutResource::FindReport(const std::string& report_name) const {
  for (const ReportLayout& r : reports) {
    if (r.name == report_name) return &r;
  }
  return nullptr;
}

}  // namespace platform::print
