// Layout model of windows and reports: bands and controls held as data.
//
// A layout is loaded from a small declarative text (see layout_parser.h) and
// is read-only afterwards. Report coordinates are thousandths of an inch; a
// control's X and Y are relative to its band. Window coordinates are in the
// window system's own units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::print {

// A colour as 0xRRGGBB; kNoColour where none is given.
inline constexpr int32_t kNoColour = -1;

enum class FontStyle : uint8_t { kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };

inline bool IsBold(FontStyle style) { return (static_cast<int>(style) & 1) != 0; }
inline bool IsItalic(FontStyle style) { return (static_cast<int>(style) & 2) != 0; }

// A fully resolved font: face, size in points, style.
struct FontSpec {
  std::string face;
  int points = 0;
  FontStyle style = FontStyle::kRegular;
  bool operator==(const FontSpec&) const = default;
};

// A control's own font; any part left out is taken from the report font.
struct FontOverride {
  std::optional<std::string> face;
  std::optional<int> points;
  std::optional<FontStyle> style;
  bool operator==(const FontOverride&) const = default;
};

enum class ControlKind : uint8_t { kString, kLine, kBox, kProgress, kButton };
enum class Justify : uint8_t { kLeft, kCentre, kRight };
enum class BandKind : uint8_t { kHeader, kFooter, kForm, kDetail };

// Width or height given in the layout, or "auto" (derived from the content).
struct Extent {
  bool automatic = false;
  int value = 0;
  bool operator==(const Extent&) const = default;
};

struct ControlLayout {
  int number = 0;
  std::string name;  // "?CUST:NAME"
  ControlKind kind = ControlKind::kString;
  int x = 0;
  int y = 0;
  Extent width;
  Extent height;
  std::string text;     // fixed text of a string or button
  std::string use;      // bound variable ("CUST:NAME"); empty when none
  bool page_number = false;  // shows the page number (binds a place as well)
  std::string picture;  // display picture of a bound variable ("n7.2")
  std::optional<FontOverride> font;
  Justify justify = Justify::kLeft;
  int justify_offset = 0;  // kept inside the justified edge
  bool transparent = false;
  int32_t colour = 0;         // text or pen colour
  int32_t fill = kNoColour;   // box fill
  std::optional<int> line_width;  // none: the engine's default line width
  int range_low = 0;    // progress bar
  int range_high = 100;

  bool IsBound() const { return !use.empty() || page_number; }
};

struct BandLayout {
  int number = 0;
  std::string name;  // "?DETAIL", or a plain name for bands without a label
  BandKind kind = BandKind::kDetail;
  // Header, footer and form sit at absolute page positions; detail bands
  // only have a height and flow down the detail area.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool together = false;
  int with_prior = 0;
  int with_next = 0;
  std::vector<ControlLayout> controls;
};

struct ReportLayout {
  std::string name;  // "P1$REPORT"
  // The detail area on the page.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool landscape = false;
  FontSpec font;  // the report font
  std::vector<BandLayout> bands;  // in declaration order

  const BandLayout* FindBand(int number) const;
  const BandLayout* FindBand(const std::string& name) const;
  const BandLayout* FirstOfKind(BandKind kind) const;
  // Finds a control in any band; `band` (if given) receives its band.
  const ControlLayout* FindControl(int number, const BandLayout** band = nullptr) const;
  const ControlLayout* FindControl(const std::string& name, const BandLayout** band = nullptr) const;
  // Controls that take a place in the variable binding, in declaration order.
  std::vector<const ControlLayout*> BoundControls() const;
  // The font a control draws with: its own parts over the report font.
  FontSpec FontOf(const ControlLayout& control) const;
};

struct WindowLayout {
  std::string name;  // "P1$PROGRESSWINDOW"
  std::string title;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool centred = false;
  bool double_border = false;
  int32_t background = kNoColour;
  int timer = 0;  // hundredths of a second; 0 for none
  std::vector<ControlLayout> controls;

  const ControlLayout* FindControl(int number) const;
  const ControlLayout* FindControl(const std::string& name) const;
};

// One layout resource: its windows and reports, found by structure name.
struct LayoutResource {
  std::string name;  // "FNREP001_RSC"
  std::string key;   // "FNReport$FNRep001"
  std::vector<WindowLayout> windows;
  std::vector<ReportLayout> reports;

  const WindowLayout* FindWindow(const std::string& name) const;
  const ReportLayout* FindReport(const std::string& name) const;
};

}  // namespace platform::print
