// Fonts and text metrics: fontconfig finds the installed face for a
// requested one (or its closest substitute) and FreeType measures texts.
// Sizes are in thousandths of an inch.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/print/layout.h"

namespace platform::print {

struct SizedMetrics;

struct ResolvedFont {
  std::string family;  // the installed family used ("DejaVu Sans")
  std::string file;
  int index = 0;       // face index inside the file
  bool bold = false;   // the face itself is bold (else bold is synthesised)
  bool italic = false;
};

struct TextExtent {
  int width = 0;   // advance width of the text
  int height = 0;  // line height of the font
  int ascent = 0;  // top of the line to the baseline
};

class FontCatalog {
 public:
  FontCatalog();
  ~FontCatalog();
  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;

  // The face drawn for `spec`; nullptr only when no font is installed at all.
  const ResolvedFont* Resolve(const FontSpec& spec);

  // Measures a Windows-1252 text in `spec`. Without any installed font the
  // extent is estimated from the point size so that layout still works.
  // Each face, size and style is read from the font once; a text costs a
  // table look-up per byte after that.
  TextExtent Measure(const FontSpec& spec, std::string_view text);

  // The metrics of one face, size and style, for measuring many texts in it
  // without looking the font up each time: Measure(Metrics(spec), text) is
  // Measure(spec, text). The reference lives as long as the catalog.
  const SizedMetrics& Metrics(const FontSpec& spec);
  static TextExtent Measure(const SizedMetrics& metrics, std::string_view text);

 private:

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Points to thousandths of an inch.
inline int PointsToThousandths(int points) { return (points * 1000 + 36) / 72; }

}  // namespace platform::print
