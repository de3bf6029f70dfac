// The CSS rules of one HTML document: positions (#PositionN), text styles
// (.TextStyleN) and box styles (.RectStyleN), each registered once and
// shared by every page that uses it, written together into the style sheet.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "output/millimetres.h"

namespace output {

class TargetFile;

struct PositionRec {
  std::string NAME;
  MmBox box;
};

struct TextStyleRec {
  std::string NAME;
  int32_t COLOR = 0;
  std::string FACE;
  int32_t SIZE = 0;
  int32_t STYLE = 0;
};

struct RectStyleRec {
  std::string NAME;
  int32_t COLOR = 0;
  int32_t BORDERCOLOR = 0;
  Mm4 BORDERWIDTH = 0;
  uint8_t ISLINE = 0;  // 0 box, 1 horizontal line, 2 vertical line
};

class HtmlStyles {
 public:
  // Forgets every rule; the numbering restarts at 1.
  void Clear();
  std::string Position(const MmBox& box);
  std::string TextStyle(int32_t size, std::string_view face, int32_t style, int32_t color);
  std::string RectStyle(int32_t color, int32_t border_color, Mm4 border_width, uint8_t is_line);
  void WriteCss(TargetFile& css) const;

  const std::vector<PositionRec>& positions() const { return POSQ; }
  const std::vector<TextStyleRec>& text_styles() const { return TEXTSTYLEQ; }
  const std::vector<RectStyleRec>& rect_styles() const { return RECTSTYLEQ; }

 private:
  std::vector<PositionRec> POSQ;
  std::vector<TextStyleRec> TEXTSTYLEQ;
  std::vector<RectStyleRec> RECTSTYLEQ;
  // Lookup keys -> index in the queue above.
  std::map<std::tuple<Mm4, Mm4, Mm4, Mm4>, size_t> position_index_;
  std::map<std::tuple<int32_t, int32_t, int32_t, std::string>, size_t> text_index_;
  std::map<std::tuple<int32_t, int32_t, Mm4, uint8_t>, size_t> rect_index_;
};

// The declarations of a text style rule, each ending with ";".
std::vector<std::string> TextStyleDeclarations(const TextStyleRec& t);

// Six upper-case hex digits, red first; -1 prints as FFFFFF.
std::string CssColour(int32_t colorref);

}  // namespace output
