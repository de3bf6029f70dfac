/*
 * Parses the declarative layout text into a LayoutResource. ParseLayout splits the text at
 * newlines, and Tokenise turns each line into a keyword followed by attributes, dropping lines
 * that are blank or comment only. Parser then walks the remaining lines with one shared cursor:
 * first the RESOURCE header, then WINDOW and REPORT blocks, each closed by END. A REPORT block
 * holds bands, and each band holds controls and closes with its own END. Every error throws
 * Failure carrying its source line; only ParseLayout catches it, and it then returns 1 and fills
 * the LayoutError.
 */
#include "platform/print/layout_parser.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace platform::print {

namespace {

// One attribute of a line: WORD or WORD(arg, arg, ...). Arguments keep
// whether they were quoted so that an empty quoted text differs from an
// omitted part.
struct Arg {
  std::string text;
  bool quoted = false;
  // An omitted argument is unquoted and empty, while '' is quoted and so not Empty. FONT(,10,)
  // therefore leaves the face unset, whereas TEXT('') sets an empty text.
  bool Empty() const { return !quoted && text.empty(); }
};

struct Attr {
  std::string word;
  bool has_args = false;
  std::vector<Arg> args;
};

struct Line {
  int number = 0;
  std::vector<Attr> attrs;  // attrs[0] is the keyword
};

// Parse failure inside this file only; turned into a LayoutError result.
struct Failure : std::runtime_error {
  // The 1-based source line of the error, or 0 when the layout has no content at all.
  int line;
  Failure(int l, const std::string& m) : std::runtime_error(m), line(l) {}
};

// Everything except blanks, parentheses, comma, quote and CR belongs to a word. So "#12",
// "?CUST:NAME" and "BOLD+ITALIC" are each a single word, and a '!' inside a word is just a
// character.
bool IsWordChar(char c) {
  return c != ' ' && c != '\t' && c != '(' && c != ')' && c != ',' && c != '\'' && c != '\r';
}

// Expects *i at the opening quote and leaves it just past the closing one. A doubled quote stands
// for one quote, so 'it''s' gives it's. Reaching the end of the line first throws.
std::string ReadQuoted(std::string_view s, size_t* i, int line) {
  std::string out;
  ++*i;  // opening quote
  while (*i < s.size()) {
    char c = s[*i];
    if (c == '\'') {
      if (*i + 1 < s.size() && s[*i + 1] == '\'') {
        out += '\'';
        *i += 2;
        continue;
      }
      ++*i;
      return out;
    }
    out += c;
    ++*i;
  }
  throw Failure(line, "unterminated quoted text");
}

Line Tokenise(std::string_view s, int number) {
  Line line;
  line.number = number;
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
  };
  while (true) {
    skip_blanks();
    // A '!' where a word would begin comments out the rest of the line. A '!' inside quoted text
    // or an unquoted argument is kept.
    if (i >= s.size() || s[i] == '!') break;
    Attr attr;
    if (s[i] == '\'') {
      attr.word = ReadQuoted(s, &i, number);
      // A bare quoted word such as the name in RESOURCE 'name' is stored both as the word and as
      // one quoted argument. If parentheses follow, that argument is cleared and replaced by the
      // real ones.
      attr.args.push_back({attr.word, true});  // a bare quoted word keeps its quotedness
    } else {
      size_t start = i;
      while (i < s.size() && IsWordChar(s[i])) ++i;
      // Blanks are already skipped and a quote is handled above, so the only characters that stop
      // here are '(', ')', ',' or a lone quote-less delimiter. i is still in bounds because the
      // loop head checked it.
      if (i == start) throw Failure(number, std::string("unexpected '") + s[i] + "'");
      attr.word = std::string(s.substr(start, i - start));
    }
    // The parentheses must follow the word directly. In "AT (1,2,3,4)" the blank ends the
    // attribute, and the next pass fails with "unexpected '('".
    if (i < s.size() && s[i] == '(') {
      attr.has_args = true;
      attr.args.clear();
      ++i;
      while (true) {
        skip_blanks();
        Arg arg;
        if (i < s.size() && s[i] == '\'') {
          arg.text = ReadQuoted(s, &i, number);
          arg.quoted = true;
        } else {
          // An unquoted argument runs to the next ',' or ')', with leading blanks skipped and
          // trailing blanks trimmed. AT(0, ,500,) yields four arguments, the second and fourth
          // empty, and PAGENO() yields one empty argument.
          size_t start = i;
          while (i < s.size() && s[i] != ',' && s[i] != ')') ++i;
          size_t end = i;
          while (end > start && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
          arg.text = std::string(s.substr(start, end - start));
        }
        skip_blanks();
        attr.args.push_back(arg);
        // The line ended while still inside the parentheses.
        if (i >= s.size()) throw Failure(number, "missing ')' after " + attr.word);
        if (s[i] == ')') {
          ++i;
          break;
        }
        // Any text after a quoted argument other than ',' or ')' lands here. 'a' b is one example.
        if (s[i] != ',') throw Failure(number, "expected ',' or ')' in " + attr.word);
        ++i;
      }
    }
    line.attrs.push_back(std::move(attr));
  }
  return line;
}

// The whole text must parse as a base-10 int. from_chars accepts a leading '-' but not '+' or
// blanks, so "12px" fails at 'p' and a value beyond int range fails through ec.
int ToInt(const Arg& arg, int line, const std::string& what) {
  int value = 0;
  const char* b = arg.text.data();
  const char* e = b + arg.text.size();
  auto [p, ec] = std::from_chars(b, e, value);
  if (arg.text.empty() || ec != std::errc() || p != e) {
    throw Failure(line, what + ": '" + arg.text + "' is not a whole number");
  }
  return value;
}

// Requires exactly six hex digits, so "FF8000" gives 0xFF8000. Six digits fit in 24 bits, so the
// result is never negative and never equals kNoColour.
int32_t ToColour(const Arg& arg, int line) {
  uint32_t value = 0;
  const char* b = arg.text.data();
  const char* e = b + arg.text.size();
  auto [p, ec] = std::from_chars(b, e, value, 16);
  if (arg.text.size() != 6 || ec != std::errc() || p != e) {
    throw Failure(line, "colour '" + arg.text + "' is not six hex digits");
  }
  return static_cast<int32_t>(value);
}

// The attribute must have parentheses and exactly `count` arguments. Empty arguments still count,
// so AT(,,,) has four.
void WantArgs(const Attr& a, size_t count, int line) {
  if (!a.has_args || a.args.size() != count) {
    throw Failure(line, a.word + " takes " + std::to_string(count) + " argument(s)");
  }
}

// Only these exact upper-case spellings are accepted. The combined style may be written in either
// order.
FontStyle ToStyle(const std::string& s, int line) {
  if (s == "REGULAR") return FontStyle::kRegular;
  if (s == "BOLD") return FontStyle::kBold;
  if (s == "ITALIC") return FontStyle::kItalic;
  if (s == "BOLD+ITALIC" || s == "ITALIC+BOLD") return FontStyle::kBoldItalic;
  throw Failure(line, "unknown font style '" + s + "'");
}

// Each of the three arguments may be omitted to leave that part unset. A given size must lie
// between 1 and 400 points.
FontOverride ToFont(const Attr& a, int line) {
  WantArgs(a, 3, line);
  FontOverride f;
  if (!a.args[0].Empty()) f.face = a.args[0].text;
  if (!a.args[1].Empty()) {
    int pt = ToInt(a.args[1], line, "font size");
    if (pt <= 0 || pt > 400) throw Failure(line, "font size out of range");
    f.points = pt;
  }
  if (!a.args[2].Empty()) f.style = ToStyle(a.args[2].text, line);
  return f;
}

// "#12" or "#-1".
int ToNumber(const Attr& a, int line) {
  // Rejects a bare "#" and a number written with parentheses. The rest goes through ToInt, so
  // "#+3" fails.
  if (a.word.size() < 2 || a.word[0] != '#' || a.has_args) throw Failure(line, "expected #number, got '" + a.word + "'");
  Arg arg{a.word.substr(1), false};
  return ToInt(arg, line, "number");
}

// attrs[1] is the name and attrs[2] the #number. The remaining attributes may come in any order,
// and a repeated one overwrites the earlier value, so two TEXTs keep the last.
ControlLayout ParseControl(const Line& l, ControlKind kind) {
  const int n = l.number;
  if (l.attrs.size() < 3) throw Failure(n, "a control needs a name and a #number");
  ControlLayout c;
  c.kind = kind;
  c.name = l.attrs[1].word;
  c.number = ToNumber(l.attrs[2], n);
  bool positioned = false;
  for (size_t i = 3; i < l.attrs.size(); ++i) {
    const Attr& a = l.attrs[i];
    const std::string& w = a.word;
    if (w == "AT") {
      WantArgs(a, 4, n);
      c.x = ToInt(a.args[0], n, "x");
      c.y = ToInt(a.args[1], n, "y");
      // An empty width or height argument marks that extent automatic and leaves its value at 0.
      // AT(10,20,,) makes both automatic.
      Extent* ext[2] = {&c.width, &c.height};
      for (int k = 0; k < 2; ++k) {
        if (a.args[2 + k].Empty()) {
          ext[k]->automatic = true;
        } else {
          ext[k]->value = ToInt(a.args[2 + k], n, k == 0 ? "width" : "height");
          if (ext[k]->value < 0) throw Failure(n, "negative size");
        }
      }
      positioned = true;
    } else if (w == "TEXT") {
      WantArgs(a, 1, n);
      c.text = a.args[0].text;
    } else if (w == "USE") {
      WantArgs(a, 1, n);
      if (a.args[0].text.empty()) throw Failure(n, "USE needs a variable name");
      c.use = a.args[0].text;
    } else if (w == "PAGENO" && !a.has_args) {
      c.page_number = true;
    } else if (w == "PIC") {
      WantArgs(a, 1, n);
      c.picture = a.args[0].text;
    } else if (w == "FONT") {
      c.font = ToFont(a, n);
    } else if (w == "LEFT" || w == "CENTER" || w == "RIGHT") {
      c.justify = w == "LEFT" ? Justify::kLeft : w == "CENTER" ? Justify::kCentre : Justify::kRight;
      if (a.has_args) {
        WantArgs(a, 1, n);
        c.justify_offset = ToInt(a.args[0], n, "offset");
      }
    } else if (w == "TRN" && !a.has_args) {
      c.transparent = true;
    } else if (w == "COLOR") {
      WantArgs(a, 1, n);
      c.colour = ToColour(a.args[0], n);
    } else if (w == "FILL") {
      WantArgs(a, 1, n);
      c.fill = ToColour(a.args[0], n);
    } else if (w == "LINEWIDTH") {
      WantArgs(a, 1, n);
      c.line_width = ToInt(a.args[0], n, "line width");
      if (*c.line_width < 0) throw Failure(n, "negative line width");
    } else if (w == "RANGE") {
      WantArgs(a, 2, n);
      c.range_low = ToInt(a.args[0], n, "range");
      c.range_high = ToInt(a.args[1], n, "range");
    } else {
      throw Failure(n, "unknown control attribute '" + w + "'");
    }
  }
  // AT is mandatory. Lines and boxes have no content to measure, so an automatic width or height
  // is refused for them.
  if (!positioned) throw Failure(n, "control " + c.name + " has no AT");
  if ((kind == ControlKind::kLine || kind == ControlKind::kBox) &&
      (c.width.automatic || c.height.automatic)) {
    throw Failure(n, "lines and boxes need a fixed size");
  }
  return c;
}

std::optional<ControlKind> ControlKeyword(const std::string& w) {
  if (w == "STRING") return ControlKind::kString;
  if (w == "LINE") return ControlKind::kLine;
  if (w == "BOX") return ControlKind::kBox;
  if (w == "PROGRESS") return ControlKind::kProgress;
  if (w == "BUTTON") return ControlKind::kButton;
  return std::nullopt;
}

std::optional<BandKind> BandKeyword(const std::string& w) {
  if (w == "HEADER") return BandKind::kHeader;
  if (w == "FOOTER") return BandKind::kFooter;
  if (w == "FORM") return BandKind::kForm;
  if (w == "DETAIL") return BandKind::kDetail;
  return std::nullopt;
}

// pos_ is the cursor shared by Run and the Parse methods. Each Parse method consumes its own
// header line and every line through its END, leaving pos_ on the next block.
class Parser {
 public:
  explicit Parser(std::vector<Line> lines) : lines_(std::move(lines)) {}

  LayoutResource Run() {
    LayoutResource res;
    // ParseLayout keeps only lines with attributes, so attrs[0] exists on every line read here. No
    // lines at all means the text had no content.
    if (lines_.empty()) throw Failure(0, "empty layout");
    const Line& head = lines_[0];
    // The header must have exactly four attributes. Name and key are taken from the word, so they
    // may be bare or quoted.
    if (head.attrs.size() != 4 || head.attrs[0].word != "RESOURCE" || head.attrs[2].word != "KEY") {
      throw Failure(head.number, "expected RESOURCE 'name' KEY 'key'");
    }
    res.name = head.attrs[1].word;
    res.key = head.attrs[3].word;
    pos_ = 1;
    while (pos_ < lines_.size()) {
      const Line& l = lines_[pos_];
      const std::string& kw = l.attrs[0].word;
      if (kw == "WINDOW") {
        res.windows.push_back(ParseWindow());
      } else if (kw == "REPORT") {
        res.reports.push_back(ParseReport());
      } else {
        throw Failure(l.number, "expected WINDOW or REPORT, got '" + kw + "'");
      }
    }
    return res;
  }

 private:
  // Callers check AtEnd before calling this.
  const Line& Next() { return lines_[pos_++]; }
  bool AtEnd() const { return pos_ >= lines_.size(); }

  // A window checks numbers per window. A report passes one set to all its bands, so band numbers
  // and control numbers share a single space: band #1 with control #1 fails with "number 1 used
  // twice".
  void CheckUnique(std::set<int>* used, int number, int line) {
    if (!used->insert(number).second) throw Failure(line, "number " + std::to_string(number) + " used twice");
  }

  WindowLayout ParseWindow() {
    const Line& l = Next();
    if (l.attrs.size() < 2) throw Failure(l.number, "WINDOW needs a name");
    WindowLayout w;
    w.name = l.attrs[1].word;
    for (size_t i = 2; i < l.attrs.size(); ++i) {
      const Attr& a = l.attrs[i];
      if (a.word == "TITLE") {
        WantArgs(a, 1, l.number);
        w.title = a.args[0].text;
      } else if (a.word == "AT") {
        WantArgs(a, 4, l.number);
        w.x = ToInt(a.args[0], l.number, "x");
        w.y = ToInt(a.args[1], l.number, "y");
        w.width = ToInt(a.args[2], l.number, "width");
        w.height = ToInt(a.args[3], l.number, "height");
      } else if (a.word == "CENTER" && !a.has_args) {
        w.centred = true;
      } else if (a.word == "DOUBLE" && !a.has_args) {
        w.double_border = true;
      } else if (a.word == "COLOR") {
        WantArgs(a, 1, l.number);
        w.background = ToColour(a.args[0], l.number);
      } else if (a.word == "TIMER") {
        WantArgs(a, 1, l.number);
        w.timer = ToInt(a.args[0], l.number, "timer");
      } else {
        throw Failure(l.number, "unknown window attribute '" + a.word + "'");
      }
    }
    std::set<int> used;
    while (true) {
      // A missing END is reported at the block's header line, since no later line exists.
      if (AtEnd()) throw Failure(l.number, "WINDOW " + w.name + " has no END");
      const Line& c = Next();
      // Only the keyword is checked, so any further attributes on an END line are ignored.
      if (c.attrs[0].word == "END") break;
      auto kind = ControlKeyword(c.attrs[0].word);
      if (!kind) throw Failure(c.number, "expected a control, got '" + c.attrs[0].word + "'");
      w.controls.push_back(ParseControl(c, *kind));
      // The number is checked after the control is parsed, so the error names the duplicate's
      // line.
      CheckUnique(&used, w.controls.back().number, c.number);
    }
    return w;
  }

  ReportLayout ParseReport() {
    const Line& l = Next();
    if (l.attrs.size() < 2) throw Failure(l.number, "REPORT needs a name");
    ReportLayout r;
    r.name = l.attrs[1].word;
    bool has_at = false, has_font = false;
    for (size_t i = 2; i < l.attrs.size(); ++i) {
      const Attr& a = l.attrs[i];
      if (a.word == "AT") {
        WantArgs(a, 4, l.number);
        r.x = ToInt(a.args[0], l.number, "x");
        r.y = ToInt(a.args[1], l.number, "y");
        r.width = ToInt(a.args[2], l.number, "width");
        r.height = ToInt(a.args[3], l.number, "height");
        // The detail area needs a positive width and height, unlike controls and bands, which only
        // refuse negative sizes.
        if (r.width <= 0 || r.height <= 0) throw Failure(l.number, "the detail area needs a size");
        has_at = true;
      } else if (a.word == "FONT") {
        FontOverride f = ToFont(a, l.number);
        // The report font is the base for every override, so all three parts must be given here.
        if (!f.face || !f.points || !f.style) throw Failure(l.number, "the report font needs face, size and style");
        r.font = FontSpec{*f.face, *f.points, *f.style};
        has_font = true;
      } else if (a.word == "PORTRAIT" && !a.has_args) {
        r.landscape = false;
      } else if (a.word == "LANDSCAPE" && !a.has_args) {
        r.landscape = true;
      } else if (a.word == "THOUS" && !a.has_args) {
        // Thousandths of an inch: the only unit reports are measured in.
      } else {
        throw Failure(l.number, "unknown report attribute '" + a.word + "'");
      }
    }
    // A report needs both attributes to be present, in any order.
    if (!has_at || !has_font) throw Failure(l.number, "REPORT needs AT and FONT");
    std::set<int> used;
    while (true) {
      if (AtEnd()) throw Failure(l.number, "REPORT " + r.name + " has no END");
      const Line& b = Next();
      if (b.attrs[0].word == "END") break;
      auto kind = BandKeyword(b.attrs[0].word);
      if (!kind) throw Failure(b.number, "expected a band, got '" + b.attrs[0].word + "'");
      r.bands.push_back(ParseBand(b, *kind, &used));
    }
    return r;
  }

  // Non-detail bands take AT, and detail bands take HEIGHT. The other form for the kind falls
  // through to the unknown-attribute error, and a detail band's x, y and width stay 0.
  BandLayout ParseBand(const Line& l, BandKind kind, std::set<int>* used) {
    const int n = l.number;
    if (l.attrs.size() < 3) throw Failure(n, "a band needs a name and a #number");
    BandLayout b;
    b.kind = kind;
    b.name = l.attrs[1].word;
    b.number = ToNumber(l.attrs[2], n);
    // The band's own number enters the report-wide set before any of its controls.
    CheckUnique(used, b.number, n);
    bool sized = false;
    for (size_t i = 3; i < l.attrs.size(); ++i) {
      const Attr& a = l.attrs[i];
      if (a.word == "AT" && kind != BandKind::kDetail) {
        WantArgs(a, 4, n);
        b.x = ToInt(a.args[0], n, "x");
        b.y = ToInt(a.args[1], n, "y");
        b.width = ToInt(a.args[2], n, "width");
        b.height = ToInt(a.args[3], n, "height");
        sized = true;
      } else if (a.word == "HEIGHT" && kind == BandKind::kDetail) {
        WantArgs(a, 1, n);
        b.height = ToInt(a.args[0], n, "height");
        sized = true;
      } else if (a.word == "TOGETHER" && !a.has_args) {
        b.together = true;
      } else if (a.word == "WITHPRIOR") {
        WantArgs(a, 1, n);
        b.with_prior = ToInt(a.args[0], n, "WITHPRIOR");
      } else if (a.word == "WITHNEXT") {
        WantArgs(a, 1, n);
        b.with_next = ToInt(a.args[0], n, "WITHNEXT");
      } else {
        throw Failure(n, "unknown band attribute '" + a.word + "'");
      }
    }
    if (!sized) throw Failure(n, kind == BandKind::kDetail ? "detail band needs HEIGHT" : "band needs AT");
    // Checked after all attributes are read, so the last value given for each attribute is what
    // counts.
    if (b.height < 0 || b.width < 0 || b.with_prior < 0 || b.with_next < 0) throw Failure(n, "negative band value");
    while (true) {
      if (AtEnd()) throw Failure(n, "band " + b.name + " has no END");
      const Line& c = Next();
      if (c.attrs[0].word == "END") break;
      auto ckind = ControlKeyword(c.attrs[0].word);
      if (!ckind) throw Failure(c.number, "expected a control, got '" + c.attrs[0].word + "'");
      b.controls.push_back(ParseControl(c, *ckind));
      CheckUnique(used, b.controls.back().number, c.number);
    }
    return b;
  }

  std::vector<Line> lines_;
  size_t pos_ = 0;
};

}  // namespace

// Lines are numbered by every physical line, including blank and comment ones, so errors point at
// the source. Because the loop runs while start <= size, text ending in '\n' gives a final empty
// segment that is dropped, and empty text gives no lines and the "empty layout" error. CR counts
// as a blank, so CRLF text also parses.
int ParseLayout(std::string_view text, LayoutResource* out, LayoutError* error) {
  try {
    std::vector<Line> lines;
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++number;
      Line l = Tokenise(text.substr(start, end - start), number);
      if (!l.attrs.empty()) lines.push_back(std::move(l));
      start = end + 1;
    }
    *out = Parser(std::move(lines)).Run();
    return 0;
  } catch (const Failure& f) {
    // `error` may be null, in which case only the return value reports the failure.
    if (error) *error = LayoutError{f.line, f.what()};
    return 1;
  }
}

}  // namespace platform::print
