/*
 * Collects the CSS rules the HTML pages refer to and writes them as one style sheet. Position,
 * TextStyle and RectStyle each look their arguments up in a map from key to queue index. Only an
 * unseen key appends a new numbered record, and each call returns the rule's name for a class or
 * id attribute. WriteCss then writes the fixed alignment classes, then every queued text, box and
 * position rule in registration order. Rules registered after a WriteCss call are not in the sheet
 * it wrote.
 */
#include "output/html_styles.h"

#include <algorithm>
#include <cstdio>

#include "output/html_text.h"
#include "output/target_file.h"

namespace output {

std::string CssColour(int32_t colorref) {
  uint32_t c = static_cast<uint32_t>(colorref);
  char buf[8];
  // Red is kept in the low byte, so e.g. 0x00FF8000 prints as 0080FF.
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

// A font style value is the weight (0 to 1000; 0 for the font's default)
// plus 4096 italic, 8192 underline and 16384 strike-out. CSS takes each part
// as its own property; weights are the nine of CSS (100 to 900), the nearest
// one, which is what a browser's font matching picks anyway.
std::vector<std::string> TextStyleDeclarations(const TextStyleRec& t) {
  std::vector<std::string> out;
  // A blank face or no size declares nothing: the page's font stays.
  if (const std::string family = CssFontFamily(t.FACE); !family.empty()) out.push_back("font-family: " + family + ";");
  if (t.SIZE > 0) out.push_back("font-size: " + std::to_string(t.SIZE) + "pt;");
  // Colour is always declared, even for 0, which prints as 000000.
  out.push_back("color: #" + CssColour(t.COLOR) + ";");
  const uint32_t style = static_cast<uint32_t>(t.STYLE);
  // Bits 0 to 11 hold the weight, rounded to the nearest hundred: 450 gives 500, 30 gives 100
  // after the clamp, and 1000 gives 900.
  const int weight = static_cast<int>(style & 0xFFF);
  if (weight == 0) {
    out.push_back("font-weight: normal;");
  } else {
    out.push_back("font-weight: " + std::to_string(std::clamp((weight + 50) / 100, 1, 9) * 100) + ";");
  }
  if ((style & 4096) != 0) out.push_back("font-style: italic;");
  const bool underline = (style & 8192) != 0, strike = (style & 16384) != 0;
  if (underline || strike) {
    out.push_back(std::string("text-decoration:") + (underline ? " underline" : "") + (strike ? " line-through" : "") +
                  ";");
  }
  return out;
}

void HtmlStyles::Clear() {
  // The index maps are cleared together with the queues; otherwise they would hold indexes into
  // vectors that no longer have those entries.
  POSQ.clear();
  TEXTSTYLEQ.clear();
  RECTSTYLEQ.clear();
  position_index_.clear();
  text_index_.clear();
  rect_index_.clear();
}

// Names follow registration order: the n-th new rule of a kind is number n.
std::string HtmlStyles::Position(const MmBox& box) {
  // The new index is the queue size before the push, which is the slot the record is about to
  // take. E.g. the first box gets index 0 and the name Position1; the same box again returns
  // Position1 and adds nothing.
  auto [it, added] =
      position_index_.try_emplace({box.XPOS, box.YPOS, box.WIDTH, box.HEIGHT}, POSQ.size());
  if (added) POSQ.push_back({"Position" + std::to_string(POSQ.size() + 1), box});
  return POSQ[it->second].NAME;
}

std::string HtmlStyles::TextStyle(int32_t size, std::string_view face, int32_t style,
                                  int32_t color) {
  // The face name is part of the key, so the same size, style and colour in another face is a
  // separate TextStyle.
  auto [it, added] =
      text_index_.try_emplace({size, style, color, std::string(face)}, TEXTSTYLEQ.size());
  if (added) {
    TEXTSTYLEQ.push_back({"TextStyle" + std::to_string(TEXTSTYLEQ.size() + 1), color,
                          std::string(face), size, style});
  }
  return TEXTSTYLEQ[it->second].NAME;
}

std::string HtmlStyles::RectStyle(int32_t color, int32_t border_color, Mm4 border_width,
                                  uint8_t is_line) {
  auto [it, added] =
      rect_index_.try_emplace({color, border_color, border_width, is_line}, RECTSTYLEQ.size());
  if (added) {
    RECTSTYLEQ.push_back({"RectStyle" + std::to_string(RECTSTYLEQ.size() + 1), color,
                          border_color, border_width, is_line});
  }
  return RECTSTYLEQ[it->second].NAME;
}

void HtmlStyles::WriteCss(TargetFile& css) const {
  for (const char* line :
       {".LeftStyle", "{", "  text-align: left;", "}", ".CenterStyle", "{",
        "  text-align: center;", "}", ".RightStyle", "{", "  text-align: right;", "}"}) {
    css.WriteLine(line);
  }
  for (const TextStyleRec& t : TEXTSTYLEQ) {
    css.WriteLine("." + t.NAME);
    css.WriteLine("{");
    for (const std::string& declaration : TextStyleDeclarations(t)) css.WriteLine("  " + declaration);
    css.WriteLine("}");
  }
  for (const RectStyleRec& r : RECTSTYLEQ) {
    css.WriteLine("." + r.NAME);
    css.WriteLine("{");
    // Only boxes declare a background, with -1 written as transparent; lines (ISLINE 1 or 2) have
    // none.
    if (r.ISLINE == 0) {
      css.WriteLine(r.COLOR == -1 ? std::string("  background-color: transparent;")
                                  : "  background-color: #" + CssColour(r.COLOR) + ";");
    }
    // A zero border width writes no border declarations, so such a line rule is empty.
    if (r.BORDERWIDTH != 0) {
      css.WriteLine("  border-color: #" + CssColour(r.BORDERCOLOR) + ";");
      css.WriteLine("  border-width: " + FormatMm(r.BORDERWIDTH) + "mm;");
      css.WriteLine(r.ISLINE == 1   ? "  border-top-style: solid;"
                    : r.ISLINE == 2 ? "  border-left-style: solid;"
                                    : "  border-style: solid;");
    }
    css.WriteLine("}");
  }
  for (const PositionRec& p : POSQ) {
    css.WriteLine("#" + p.NAME);
    css.WriteLine("{");
    // Positions are id selectors because pages give them in the id attribute, while text and box
    // styles go into class.
    css.WriteLine("  position: absolute;");
    css.WriteLine("  left: " + FormatMm(p.box.XPOS) + "mm;");
    css.WriteLine("  top: " + FormatMm(p.box.YPOS) + "mm;");
    css.WriteLine("  width: " + FormatMm(p.box.WIDTH) + "mm;");
    css.WriteLine("  height: " + FormatMm(p.box.HEIGHT) + "mm;");
    css.WriteLine("}");
  }
}

}  // namespace output
