// One finished report page as drawing items in page coordinates
// (thousandths of an inch from the page's top-left corner). Every writer
// (page metafile, PNG, PDF) draws from this model.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/print/layout.h"

namespace platform::print {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Rect&) const = default;
};

// A text drawn with its top-left corner at (x, y), clipped to `box`.
struct PageText {
  Rect box;
  int x = 0;
  int y = 0;
  std::string text;  // single-byte (Windows-1252) text, as the metafile keeps it
  FontSpec font;
  int32_t colour = 0;
  int32_t background = kNoColour;  // kNoColour: transparent
  bool operator==(const PageText&) const = default;
};

struct PageLine {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  int width = 0;  // pen width
  int32_t colour = 0;
  bool operator==(const PageLine&) const = default;
};

struct PageBox {
  Rect box;
  int border_width = 0;
  int32_t border_colour = 0;     // kNoColour: no border
  int32_t fill = kNoColour;      // kNoColour: hollow
  bool operator==(const PageBox&) const = default;
};

struct PageItem {
  int control = 0;  // the layout control it was drawn for
  std::variant<PageText, PageLine, PageBox> shape;
  bool operator==(const PageItem&) const = default;
};

// Letter paper, portrait: the platform's default paper.
inline constexpr int kPaperWidth = 8500;
inline constexpr int kPaperHeight = 11000;

// A run of items drawn for one band (or one part of a split band).
struct PageSection {
  std::string name;   // the band's name
  size_t first = 0;   // index of its first item
  size_t end = 0;     // one past its last item
  bool operator==(const PageSection&) const = default;
};

struct PageModel {
  int number = 0;  // 1-based
  int width = kPaperWidth;
  int height = kPaperHeight;
  std::vector<PageItem> items;  // in drawing order
  // Detail bands placed on the page, in order (a split band is on both pages).
  std::vector<int> detail_bands;
  // Band sections, kept only when the report asked for them (print mode 3).
  std::vector<PageSection> sections;
};

}  // namespace platform::print
