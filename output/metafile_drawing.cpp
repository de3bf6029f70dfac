// Drawing records: positions, colours and texts of the object being drawn.
#include <algorithm>

#include "output/metafile_parser.h"
#include "output/metafile_record.h"

namespace output {

int MetafileParser::MoveTo(const Record& r) {
  if (!r.Has(6, 4)) return FailStructural(kMsgNotWmf);
  // The record stores y before x. Inside a group frame the move marks where the outline begins
  // (X1, TOP); otherwise it is the start of the next line.
  int32_t x = X(r.I16(8));
  int32_t y = Y(r.I16(6));
  if (INSIDEGROUP != 0) {
    GROUPFORMAT_.X1 = static_cast<uint16_t>(x);
    GROUPFORMAT_.pos.TOP = y;
  } else {
    LINESTARTXPOS = static_cast<uint16_t>(x);
    LINESTARTYPOS = static_cast<uint16_t>(y);
  }
  return 0;
}

// A group frame is drawn as a run of lines: its sides arrive in order and
// INSIDEGROUP counts them.
int MetafileParser::LineTo(const Record& r) {
  if (!r.Has(6, 4)) return FailStructural(kMsgNotWmf);
  int32_t x = X(r.I16(8));
  int32_t y = Y(r.I16(6));
  // Example frame: MoveTo(40,10) sets X1 to 40; LineTo(10,10) sets LEFT 10 and state 2 because 10
  // differs from X1. LineTo(10,100) sets BOTTOM 100, LineTo(200,100) sets RIGHT 200,
  // LineTo(200,10) moves to state 5, and LineTo(120,10) sets X2 120, leaving the caption gap from
  // 40 to 120.
  switch (INSIDEGROUP) {
    case 1: {
      const PENREC* pen = nullptr;
      int result = 0;
      if (!CurrentPen(&pen, &result)) return result;
      GROUPFORMAT_.LINESTYLE = pen->STYLE;
      GROUPFORMAT_.LINECOLOR = pen->COLOR;
      GROUPFORMAT_.LINEWIDTH = pen->WIDTH;
      GROUPFORMAT_.pos.LEFT = x;
      // A first line going straight down from the start point means the outline began at its
      // top-left corner. That line is the left side, so BOTTOM is known and state 2 is skipped.
      if (GROUPFORMAT_.X1 == static_cast<uint16_t>(x)) {  // starts with its left side
        GROUPFORMAT_.pos.BOTTOM = y;
        INSIDEGROUP = 3;
      } else {
        INSIDEGROUP = 2;
      }
      return 0;
    }
    case 2:
      GROUPFORMAT_.pos.BOTTOM = y;
      INSIDEGROUP = 3;
      return 0;
    case 3:
      GROUPFORMAT_.pos.RIGHT = x;
      INSIDEGROUP = 4;
      return 0;
    case 4:
      INSIDEGROUP = 5;
      return 0;
    case 5:
      // Later lines in state 5 overwrite X2, so the last one wins. Group lines return before the
      // line start is updated.
      GROUPFORMAT_.X2 = static_cast<uint16_t>(x);
      return 0;
    default:
      break;
  }
  // Outside a group, each line runs from the last MoveTo or LineTo point to this record's point.
  // Only the last segment of a run stays in LINEFORMAT_.
  if (INSIDECHECK) {
    CHECKFORMAT_.CHECKED = 1;  // any line inside a check box is its tick
  } else {
    const PENREC* pen = nullptr;
    int result = 0;
    if (!CurrentPen(&pen, &result)) return result;
    LINEFORMAT_.pos.LEFT = LINESTARTXPOS;
    LINEFORMAT_.pos.TOP = LINESTARTYPOS;
    LINEFORMAT_.pos.RIGHT = x;
    LINEFORMAT_.pos.BOTTOM = y;
    LINEFORMAT_.STYLE = pen->STYLE;
    LINEFORMAT_.COLOR = pen->COLOR;
    LINEFORMAT_.WIDTH = pen->WIDTH;
  }
  // The end point becomes the next line's start, so consecutive LineTo records chain.
  LINESTARTXPOS = static_cast<uint16_t>(x);
  LINESTARTYPOS = static_cast<uint16_t>(y);
  return 0;
}

int MetafileParser::Rectangle(const Record& r) {
  if (!r.Has(6, 8)) return FailStructural(kMsgNotWmf);
  int result = 0;
  if (INSIDECHECK) {
    // The prompt is the last text seen before the check box's rectangle. A rectangle outside a
    // check box or box object is ignored.
    CHECKFORMAT_.PROMPT = STRINGFORMAT_;
    CHECKFORMAT_.pos = RectPos(r, 6);
    if (!FillAndBorder(&CHECKFORMAT_.style, &result)) return result;
  } else if (INSIDEBOX) {
    // The format is reset so corner sizes left by an earlier RoundRect do not carry into a plain
    // box.
    RECTFORMAT_ = RECTFORMAT{};
    RECTFORMAT_.pos = RectPos(r, 6);
    if (!FillAndBorder(&RECTFORMAT_.style, &result)) return result;
  }
  return 0;
}

int MetafileParser::RoundRect(const Record& r) {
  if (!r.Has(6, 12)) return FailStructural(kMsgNotWmf);
  RECTFORMAT_ = RECTFORMAT{};
  // The record holds the corner ellipse height, then its width, then the rectangle. This runs
  // whichever object is open.
  RECTFORMAT_.ELL_WIDTH = static_cast<uint16_t>(Size(r.I16(8)));
  RECTFORMAT_.ELL_HEIGHT = static_cast<uint16_t>(Size(r.I16(6)));
  RECTFORMAT_.pos = RectPos(r, 10);
  int result = 0;
  if (!FillAndBorder(&RECTFORMAT_.style, &result)) return result;
  return 0;
}

int MetafileParser::Ellipse(const Record& r) {
  if (!r.Has(6, 8)) return FailStructural(kMsgNotWmf);
  ELLIPSEFORMAT_.pos = RectPos(r, 6);
  int result = 0;
  if (!FillAndBorder(&ELLIPSEFORMAT_.style, &result)) return result;
  // In a radio button the first ellipse is the outer ring and any later one the inner dot, which
  // marks it selected. E.g. two ellipses give CHECKED 1.
  if (INSIDERADIO == 1) {
    RADIOFORMAT_.OUTER = ELLIPSEFORMAT_;
    INSIDERADIO = 2;
  } else if (INSIDERADIO == 2) {
    RADIOFORMAT_.INNER = ELLIPSEFORMAT_;
    RADIOFORMAT_.CHECKED = 1;
  }
  return 0;
}

// Arc, chord and pie records: end point, start point, bounding rectangle.
int MetafileParser::ArcLike(const Record& r, bool with_fill) {
  if (!r.Has(6, 16)) return FailStructural(kMsgNotWmf);
  ARCFORMAT_.pos = RectPos(r, 14);
  ARCFORMAT_.STARTX = X(r.I16(12));
  ARCFORMAT_.STARTY = Y(r.I16(10));
  ARCFORMAT_.ENDX = X(r.I16(8));
  ARCFORMAT_.ENDY = Y(r.I16(6));
  int result = 0;
  // with_fill chooses between reading both fill and border or the border alone.
  bool ok = with_fill ? FillAndBorder(&ARCFORMAT_.style, &result)
                      : Border(&ARCFORMAT_.style, &result);
  return ok ? 0 : result;
}

int MetafileParser::Pie(const Record& r) {
  if (!INSIDEPIE) return 0;
  if (!r.Has(6, 16)) return FailStructural(kMsgNotWmf);
  SLICEFORMAT slice;
  int result = 0;
  if (!FillAndBorder(&slice.style, &result)) return result;
  slice.STARTX = X(r.I16(12));
  slice.STARTY = Y(r.I16(10));
  slice.ENDX = X(r.I16(8));
  slice.ENDY = Y(r.I16(6));
  // Each pie record inside a PIE object adds one slice; the bounding rectangle comes from the
  // first slice only.
  SLICEFORMATQ.push_back(slice);
  if (FIRSTSLICE) {
    POS_ = RectPos(r, 14);
    FIRSTSLICE = false;
  }
  return 0;
}

int MetafileParser::Polygon(const Record& r) {
  if (!INSIDEPOLYGON) return 0;
  if (!r.Has(6, 2)) return FailStructural(kMsgNotWmf);
  int32_t count = r.I16(6);
  // The record must be big enough for the points it claims; points beyond
  // the record buffer are not examined.
  if (count < 0 || r.full_size() < 8 + static_cast<uint64_t>(count) * 4) {
    return FailStructural(kMsgNotWmf);
  }
  int result = 0;
  if (!FillAndBorder(&STYLE_, &result)) return result;
  // Example: count 3 needs a full size of at least 8 + 12 = 20 bytes; if only 16 are buffered, (16
  // - 8) / 4 = 2 points are read. Points from several polygon records in one object accumulate in
  // POINTQ, and STYLE_ keeps the last record's fill and border.
  size_t examined = std::min<size_t>(static_cast<size_t>(count), (r.size() - 8) / 4);
  for (size_t i = 0; i < examined; ++i) {
    POINTQ.push_back({X(r.I16(8 + i * 4)), Y(r.I16(10 + i * 4))});
  }
  return 0;
}

int MetafileParser::StretchDib(const Record& r, uint64_t record_pos) {
  if (!r.Has(6, 22)) return FailStructural(kMsgNotWmf);
  // These are the destination rectangle's height, width, y and x, stored in that reversed order.
  // The bitmap begins 28 bytes into the record, so EMBEDSTART is record_pos + 28.
  int32_t height = r.I16(20), width = r.I16(22), y = r.I16(24), x = r.I16(26);
  IMAGEFORMAT_.pos.TOP = Y(y);
  IMAGEFORMAT_.pos.LEFT = X(x);
  IMAGEFORMAT_.pos.BOTTOM = Y(y + height);
  IMAGEFORMAT_.pos.RIGHT = X(x + width);
  IMAGEFORMAT_.EMBEDSTART = static_cast<uint32_t>(record_pos + 28);
  return 0;
}

int MetafileParser::ExtTextOut(const Record& r) {
  if (!r.Has(6, 8)) return FailStructural(kMsgNotWmf);
  // The fields come in the order y, x, character count, options, then an optional rectangle and
  // the text.
  int32_t y = r.I16(6), x = r.I16(8);
  int32_t n = std::max<int32_t>(0, r.I16(10));
  uint16_t options = r.U16(12);
  STRINGFORMAT_ = STRINGFORMAT{};
  STRINGFORMAT_.TOPTEXT = static_cast<uint16_t>(Y(y));
  STRINGFORMAT_.LEFTTEXT = static_cast<uint16_t>(X(x));
  if ((options & 0x0006) != 0) {  // opaque or clipped: the record holds a rectangle
    STRINGFORMAT_.pos.LEFT = X(r.I16(14));
    STRINGFORMAT_.pos.TOP = Y(r.I16(16));
    STRINGFORMAT_.pos.RIGHT = X(r.I16(18));
    STRINGFORMAT_.pos.BOTTOM = Y(r.I16(20));
  } else {
    // No rectangle: estimate the box from the font size.
    double s = 0;
    if (DC.CURRENTFONT >= 0 && DC.CURRENTFONT <= 0xFFFF) {
      auto it = FONTS.find(static_cast<uint16_t>(DC.CURRENTFONT));
      if (it != FONTS.end()) s = it->second.SIZE;
    }
    STRINGFORMAT_.pos.LEFT = X(x);
    STRINGFORMAT_.pos.TOP = Y(y);
    // Example: 4 characters in a size-10 font at x 100 with window origin 0 give a right edge of 4
    // * 10 * 5.5 + 100 = 320 before TOINCH scaling. A missing font leaves s at 0, so the box comes
    // only from the start point and origin.
    STRINGFORMAT_.pos.RIGHT = TruncToInt32((n * s * 5.5 + WINDOWORIGINX + x) * TOINCH);
    STRINGFORMAT_.pos.BOTTOM = TruncToInt32((s * 9.5 + WINDOWORIGINY + y) * TOINCH);
  }
  size_t start = options != 0 ? 22 : 14;
  // With no characters the string keeps its position but gets no font, colour or text.
  if (n == 0 || r.size() < start + 1) return 0;

  const FONTREC* font = nullptr;
  int result = 0;
  if (!CurrentFont(&font, &result)) return result;
  STRINGFORMAT_.SIZE = font->SIZE;
  STRINGFORMAT_.STYLE = font->STYLE;
  STRINGFORMAT_.CHARSET = font->CHARSET;
  STRINGFORMAT_.FACE = font->FACE;
  STRINGFORMAT_.ANGLE = font->ANGLE;
  // A device-context text colour of 0 falls back to the font's own colour.
  STRINGFORMAT_.COLOR = DC.TEXTCOLOR != 0 ? DC.TEXTCOLOR : font->COLOR;
  STRINGFORMAT_.BACKGROUNDCOLOR = DC.BKMODE == 1 ? -1 : DC.BKCOLOR;  // 1: transparent

  // A count larger than the record holds takes what the record holds.
  TEMPTEXT = r.Bytes(start, std::min<size_t>(static_cast<size_t>(n), kTextMax));
  TEMPTEXTLEN = static_cast<uint16_t>(TEMPTEXT.size());

  // Text goes to the first open object in this order: group header, check prompt, radio prompt,
  // then a line of a text block. A STRING object takes STRINGFORMAT_ at its end marker.
  if (INSIDEGROUP != 0) {
    GROUPFORMAT_.HEADER = STRINGFORMAT_;
  } else if (INSIDECHECK) {
    CHECKFORMAT_.PROMPT = STRINGFORMAT_;
  } else if (INSIDERADIO != 0) {
    RADIOFORMAT_.PROMPT = STRINGFORMAT_;
  } else if (INSIDETEXT) {
    TEXTFORMATQ.push_back({STRINGFORMAT_, TEMPTEXT});
  }
  return 0;
}

}  // namespace output
