// One HTML line per report object: texts, boxes, lines, check boxes, radio
// buttons, group frames and images, each a positioned SPAN.
#include <algorithm>
#include <filesystem>

#include "output/html_generator.h"
#include "output/html_text.h"

namespace output {
namespace {

// " LeftStyle", " CenterStyle" or " RightStyle" from the padding of the text
// as drawn (trailing blanks do not count in the comparisons).
const char* Alignment(std::string_view t) {
  // Example: "  ab  " clips to "  ab", which has lead 2 and is shorter than the original, so it is
  // centred. "  ab" is right-aligned; "ab  " and an all-blank text are left-aligned.
  std::string clipped = ClipText(t);
  size_t lead = clipped.find_first_not_of(' ');
  if (lead == std::string::npos || lead == 0) return " LeftStyle";
  bool has_trailing = clipped.size() < t.size();
  return has_trailing ? " CenterStyle" : " RightStyle";
}

}  // namespace

void HtmlGenerator::EvaluateAttributes(std::string_view comment, std::string_view text) {
  // SKIP under either the ALL or the HTML section suppresses the object. Every Emit method reads
  // SKIPCONTROL right after this call, so this call must come first.
  SKIPCONTROL = !IsBlankText(ATTRIBUTE.Value(comment, "ALL", "SKIP")) ||
                !IsBlankText(ATTRIBUTE.Value(comment, "HTML", "SKIP"));
  // Link state is reset on every call, so a link never carries over from an earlier object.
  // HYPERLINK keeps its raw value even when the method returns early.
  ISHYPERLINK = false;
  HYPERLINKTARGET.clear();
  HYPERLINK = ATTRIBUTE.Value(comment, "HTML", "Hyperlink");
  if (IsBlankText(HYPERLINK)) return;
  // The literal value "Hyperlink" means the link is the object's own text. Box, line, image and
  // text-block calls pass an empty text, so for them this value gives no link.
  bool from_data = HYPERLINK == "Hyperlink";
  if (from_data) HYPERLINK = std::string(text);
  if (IsBlankText(HYPERLINK)) return;
  std::string target = ATTRIBUTE.Value(comment, "HTML", "HyperTarget");
  if (!IsBlankText(target)) HYPERLINKTARGET = " target=\"" + HtmlEscape(ClipText(target)) + "\"";
  std::string type = ATTRIBUTE.Value(comment, "HTML", "HyperType");
  // A link taken from the report data must not run script in the reader's
  // browser; the layout's own prefix (HyperType) is the author's choice.
  if (from_data && type.empty() && IsScriptUrl(HYPERLINK)) return;
  // Example: HyperType "page_" and text "7" give the link "page_7".
  HYPERLINK = type + HYPERLINK;
  ISHYPERLINK = true;
}

// Clears ISHYPERLINK, so only the first output after EvaluateAttributes is wrapped in a link. In
// EmitText that is the block's first line; in EmitCheck and EmitRadio it is the prompt, not the
// glyph.
std::string HtmlGenerator::LinkOpen() {
  ISHYPERLINK = false;
  return "<a" + ClipText(HYPERLINKTARGET) + " href=\"" + HtmlEscape(ClipText(HYPERLINK)) + "\">";
}

// Writes one absolutely placed SPAN. Its class joins a shared text style with an alignment class,
// and its id names a shared position rule. Returns the font size so callers can size a glyph from
// it.
int32_t HtmlGenerator::TextOut(const STRINGFORMAT& s, std::string_view text) {
  if (s.BACKGROUNDCOLOR != 0) {  // -1 (transparent) too; black gets none
    // The background goes out as its own box before the text, so the text SPAN written after it is
    // stacked above it.
    RECTFORMAT back;
    back.pos = s.pos;
    back.style.BACKGROUNDCOLOR = s.BACKGROUNDCOLOR;
    BoxOut(back, 0);
  }
  std::string position =
      styles_.Position(PositionMm(s.TOPTEXT, s.LEFTTEXT, s.pos.BOTTOM, s.pos.RIGHT, 0));
  std::string style = styles_.TextStyle(s.SIZE, s.FACE, s.STYLE, s.COLOR);
  // Alignment comes from the text's blank padding, not from any setting of the object.
  std::string line = "<SPAN class=\"" + style + Alignment(text) + "\" id=\"" + position + "\">";
  if (ISHYPERLINK) {
    line += LinkOpen() + HtmlEscape(text) + "</a></SPAN>";
  } else {
    line += HtmlEscape(text) + "</SPAN>";
  }
  OUTPUT.WriteLine(line);
  return s.SIZE;
}

void HtmlGenerator::BoxOut(const RECTFORMAT& r, uint8_t kind) {
  // Kind 0 is a box, 1 a horizontal line and 2 a vertical line, matching RectStyleRec::ISLINE. The
  // border width also enters the position computation.
  uint16_t w = static_cast<uint16_t>(r.style.BORDERWIDTH);
  std::string position =
      styles_.Position(PositionMm(r.pos.TOP, r.pos.LEFT, r.pos.BOTTOM, r.pos.RIGHT, w));
  std::string style = styles_.RectStyle(r.style.BACKGROUNDCOLOR, r.style.BORDERCOLOR,
                                        PenMm(r.style.BORDERWIDTH), kind);
  OUTPUT.WriteLine("<SPAN class=\"" + style + "\" id=\"" + position + "\"></SPAN>");
}

void HtmlGenerator::LineOut(const LINEFORMAT& l) {
  uint8_t kind;
  // A line becomes a zero-width or zero-height box drawn by one border side: equal x gives
  // vertical (2), equal y gives horizontal (1). A single point counts as vertical.
  if (l.pos.RIGHT == l.pos.LEFT) {
    kind = 2;
  } else if (l.pos.BOTTOM == l.pos.TOP) {
    kind = 1;
  } else {
    return;  // slanted lines have no HTML form here
  }
  RECTFORMAT r;
  r.pos = l.pos;
  // Lines drawn right to left or bottom to top are flipped so the box starts at the smaller
  // corner. E.g. a line from (50,10) to (20,10) becomes LEFT 20, RIGHT 50.
  if (l.pos.RIGHT < l.pos.LEFT || l.pos.BOTTOM < l.pos.TOP) {
    std::swap(r.pos.TOP, r.pos.BOTTOM);
    std::swap(r.pos.LEFT, r.pos.RIGHT);
  }
  r.style.BORDERCOLOR = l.COLOR;
  r.style.BORDERWIDTH = l.WIDTH;
  BoxOut(r, kind);
}

void HtmlGenerator::GlyphOut(const POS& pos, int32_t size, int32_t weight, int32_t color,
                             std::string_view glyph) {
  std::string position = styles_.Position(PositionMm(pos.TOP, pos.LEFT, pos.BOTTOM, pos.RIGHT, 0));
  // The glyph bytes are written as given in the Wingdings face, so each caller's single character
  // selects a symbol from that font.
  std::string style = styles_.TextStyle(size, "Wingdings", weight, color);
  OUTPUT.WriteLine("<SPAN class=\"" + style + "\" id=\"" + position + "\">" + std::string(glyph) +
                   "</SPAN>");
}

void HtmlGenerator::EmitString(std::string_view comment, std::string_view text,
                               const STRINGFORMAT& s) {
  EvaluateAttributes(comment, text);
  if (SKIPCONTROL) return;
  TextOut(s, text);
}

void HtmlGenerator::EmitBox(std::string_view comment, const RECTFORMAT& box) {
  EvaluateAttributes(comment, {});
  if (SKIPCONTROL) return;
  BoxOut(box, 0);
}

void HtmlGenerator::EmitLine(std::string_view comment, const LINEFORMAT& line) {
  EvaluateAttributes(comment, {});
  if (SKIPCONTROL) return;
  LineOut(line);
}

void HtmlGenerator::EmitCheck(std::string_view comment, std::string_view text,
                              const CHECKFORMAT& k) {
  EvaluateAttributes(comment, text);
  if (SKIPCONTROL) return;
  // Example: a 10-point prompt gives a 15-point box glyph; a prompt with no size gives 14.
  int32_t glyph_size = k.PROMPT.SIZE == 0 ? 14 : k.PROMPT.SIZE + 5;
  TextOut(k.PROMPT, text);
  // Wingdings: "x" a crossed box, "o" an empty one
  GlyphOut(k.pos, glyph_size, k.style.BORDERWIDTH <= 1 ? 0 : 700, k.style.BORDERCOLOR,
           k.CHECKED ? "x" : "o");
}

void HtmlGenerator::EmitRadio(std::string_view comment, std::string_view text,
                              const RADIOFORMAT& r) {
  EvaluateAttributes(comment, text);
  if (SKIPCONTROL) return;
  // Example: a 10-point prompt gives a 22-point circle glyph.
  int32_t prompt_size = TextOut(r.PROMPT, text);
  // Wingdings: 0xA4 a filled circle, 0xA1 an empty one
  GlyphOut(r.OUTER.pos, prompt_size + 12, r.OUTER.style.BORDERWIDTH <= 1 ? 0 : 700,
           r.OUTER.style.BORDERCOLOR, r.CHECKED ? "\xA4" : "\xA1");
}

void HtmlGenerator::EmitGroup(std::string_view comment, std::string_view text,
                              const GROUPFORMAT& g) {
  EvaluateAttributes(comment, text);
  if (SKIPCONTROL) return;
  TextOut(g.HEADER, text);
  // Each frame side goes through LineOut as a one-side box; the lambda takes its ends as (x1, y1)
  // to (x2, y2).
  auto side = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    LINEFORMAT l;
    l.pos = {y1, x1, y2, x2};
    l.COLOR = g.LINECOLOR;
    l.WIDTH = g.LINEWIDTH;
    LineOut(l);
  };
  const POS& p = g.pos;
  // The top edge is split around the caption, from LEFT to X1 and from X2 to RIGHT. When the
  // outline began at its left side, X1 equals LEFT and the left piece is skipped.
  if (g.X1 != p.LEFT) side(p.LEFT, p.TOP, g.X1, p.TOP);  // top edge left of the caption
  side(p.LEFT, p.TOP, p.LEFT, p.BOTTOM);
  side(p.LEFT, p.BOTTOM, p.RIGHT, p.BOTTOM);
  side(p.RIGHT, p.TOP, p.RIGHT, p.BOTTOM);
  side(g.X2, p.TOP, p.RIGHT, p.TOP);  // top edge right of the caption
}

void HtmlGenerator::EmitImage(std::string_view comment, std::string_view image_file,
                              const IMAGEFORMAT& image) {
  EvaluateAttributes(comment, {});
  if (SKIPCONTROL || IsBlankText(image_file)) return;
  const POS& p = image.pos;
  std::string position = styles_.Position(PositionMm(p.TOP, p.LEFT, p.BOTTOM, p.RIGHT, 0));
  IMAGENAMEG.SetDefaults("", "");
  IMAGENAMEG.SetFileName(image_file);
  // The picture is copied into the images directory under this name, and the IMG src is built from
  // the same name.
  std::string image_name = IMAGENAMEG.GetName(kNameFile, 0);
  std::error_code ec;  // a picture that cannot be copied shows as missing
  std::filesystem::copy_file(std::string(ClipText(image_file)), ImagesDir() + image_name,
                             std::filesystem::copy_options::overwrite_existing, ec);
  // With CREATESUBDIRECTORY set, src goes up one level into the images subdirectory under Base();
  // otherwise it points into the page's own directory. Both parts are URL-encoded, and the whole
  // is then HTML-escaped for the attribute.
  std::string src = CREATESUBDIRECTORY
                        ? "../" + UrlPath(Base() + IMAGESSUBDIRECTORY) + "/" + UrlPath(image_name)
                        : "./" + UrlPath(image_name);
  src = HtmlEscape(src);
  std::string line = "<SPAN id=\"" + position + "\">";
  if (ISHYPERLINK) {
    line += LinkOpen() + "<IMG src=\"" + src + "\"  WIDTH=\"100%\" HEIGHT=\"100%\" ></a>";
  } else {
    line += "<IMG src=\"" + src + "\" WIDTH=\"100%\" HEIGHT=\"100%\" >";
  }
  OUTPUT.WriteLine(line + "</SPAN>");
}

void HtmlGenerator::EmitText(std::string_view comment, const std::vector<TEXTLINE>& lines) {
  EvaluateAttributes(comment, {});
  if (SKIPCONTROL) return;
  // The whole block shares one attribute evaluation, so a SKIP drops every line.
  for (const TEXTLINE& l : lines) TextOut(l.FORMAT, l.TEXT);
}

}  // namespace output
