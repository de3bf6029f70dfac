// Drawing-object records that the metafile reader recovers from a page and
// hands to an output generator. Coordinates are thousandths of an inch;
// colours are COLORREF values (red in the low byte), -1 meaning none. Pen
// widths stay in the metafile's own units.
#pragma once

#include <cstdint>
#include <string>

namespace output {

struct POS {
  int32_t TOP = 0;
  int32_t LEFT = 0;
  int32_t BOTTOM = 0;
  int32_t RIGHT = 0;
  bool operator==(const POS&) const = default;
};

struct STYLE {
  int32_t BACKGROUNDCOLOR = 0;
  uint16_t BACKGROUNDSTYLE = 0;
  int32_t BORDERCOLOR = 0;
  int32_t BORDERWIDTH = 0;
  uint16_t BORDERSTYLE = 0;
  bool operator==(const STYLE&) const = default;
};

// STYLE is the font weight plus 4096 italic, 8192 underline, 16384 strike-out.
struct STRINGFORMAT {
  POS pos;
  uint16_t TOPTEXT = 0;   // where the text was drawn
  uint16_t LEFTTEXT = 0;
  int32_t BACKGROUNDCOLOR = 0;
  int32_t COLOR = 0;
  std::string FACE;  // at most 31 characters
  int32_t SIZE = 0;  // points
  int32_t STYLE = 0;
  uint8_t CHARSET = 0;
  uint16_t ANGLE = 0;
  bool operator==(const STRINGFORMAT&) const = default;
};

struct RECTFORMAT {
  POS pos;
  STYLE style;
  uint16_t ELL_WIDTH = 0;  // corner ellipse of a rounded box
  uint16_t ELL_HEIGHT = 0;
};

struct ARCFORMAT {
  POS pos;
  STYLE style;
  int32_t STARTX = 0, STARTY = 0, ENDX = 0, ENDY = 0;
};

struct ELLIPSEFORMAT {
  POS pos;
  STYLE style;
};

struct LINEFORMAT {
  POS pos;  // TOP/LEFT the start point, BOTTOM/RIGHT the end point
  int32_t COLOR = 0;
  int32_t WIDTH = 0;
  int32_t STYLE = 0;
};

struct CHECKFORMAT {
  POS pos;
  STYLE style;
  STRINGFORMAT PROMPT;
  uint8_t CHECKED = 0;
};

struct RADIOFORMAT {
  STRINGFORMAT PROMPT;
  ELLIPSEFORMAT OUTER;
  ELLIPSEFORMAT INNER;
  uint8_t CHECKED = 0;
};

// X1..X2 bound the gap the caption leaves in the frame's top edge.
struct GROUPFORMAT {
  POS pos;
  STRINGFORMAT HEADER;
  uint16_t X1 = 0;
  uint16_t X2 = 0;
  int32_t LINECOLOR = 0;
  int32_t LINEWIDTH = 0;
  uint16_t LINESTYLE = 0;
};

struct IMAGEFORMAT {
  POS pos;
  uint16_t STRETCHMODE = 0;
  uint32_t EMBEDSTART = 0;  // 1-based file position of the picture's bitmap header
};

struct POINTREC {
  int32_t XPOS = 0;
  int32_t YPOS = 0;
};

struct SLICEFORMAT {
  STYLE style;
  int32_t STARTX = 0, STARTY = 0, ENDX = 0, ENDY = 0;
};

struct TEXTLINE {
  STRINGFORMAT FORMAT;
  std::string TEXT;  // at most 256 characters
};

}  // namespace output
