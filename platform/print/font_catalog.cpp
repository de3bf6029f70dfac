#include "platform/print/font_catalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "platform/print/text_encoding.h"

namespace platform::print {

namespace {

// FreeType sizes at this resolution come out in thousandths of an inch.
constexpr FT_UInt kDpi = 1000;

struct SpecKey {
  std::string face;
  int points;
  int style;
  bool operator<(const SpecKey& o) const {
    return std::tie(face, points, style) < std::tie(o.face, o.points, o.style);
  }
};

}  // namespace

// What measuring a text in one face at one size needs, read from FreeType
// once: the unhinted advance of each of the 256 Windows-1252 bytes (0 where
// the glyph does not load, as it then adds nothing) and the line metrics.
// Widths are sums of these advances, exactly as loading every glyph of the
// text would give.
struct SizedMetrics {
  FontSpec spec;
  bool usable = false;  // false: no face, or the size could not be set
  TextExtent line;      // width 0, height and ascent
  std::array<FT_Pos, 256> advance{};
};

struct FontCatalog::Impl {
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  // Resolution by face and style (size does not change the choice).
  std::map<SpecKey, std::unique_ptr<ResolvedFont>> resolved;
  std::map<std::pair<std::string, int>, FT_Face> faces;  // by file and index
  // One entry per face, size and style measured so far: a report uses a
  // handful, so a list searched from the last hit beats any map.
  std::vector<std::unique_ptr<SizedMetrics>> metrics;
  SizedMetrics* last_metrics = nullptr;

  ~Impl() {
    for (auto& [key, face] : faces) {
      if (face) FT_Done_Face(face);
    }
    if (library) FT_Done_FreeType(library);
    if (config) FcConfigDestroy(config);
  }

  std::unique_ptr<ResolvedFont> Match(const FontSpec& spec) {
    if (!config) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(spec.face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, IsBold(spec.style) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, IsItalic(spec.style) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    std::unique_ptr<ResolvedFont> out;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      out = std::make_unique<ResolvedFont>();
      out->file = reinterpret_cast<const char*>(file);
      int index = 0;
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
      FcChar8* family = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family) {
        out->family = reinterpret_cast<const char*>(family);
      }
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      out->bold = weight >= FC_WEIGHT_DEMIBOLD;
      out->italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return out;
  }

  FT_Face Face(const ResolvedFont& font) {
    auto key = std::make_pair(font.file, font.index);
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (!library || FT_New_Face(library, font.file.c_str(), font.index, &face) != 0) face = nullptr;
    faces.emplace(key, face);
    return face;
  }
};

FontCatalog::FontCatalog() : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
  // A private configuration: the process-wide one is left alone.
  impl_->config = FcInitLoadConfigAndFonts();
}

FontCatalog::~FontCatalog() = default;

const ResolvedFont* FontCatalog::Resolve(const FontSpec& spec) {
  SpecKey key{spec.face, 0, static_cast<int>(spec.style)};
  auto it = impl_->resolved.find(key);
  if (it == impl_->resolved.end()) it = impl_->resolved.emplace(key, impl_->Match(spec)).first;
  return it->second.get();
}

const SizedMetrics& FontCatalog::Metrics(const FontSpec& spec) {
  SizedMetrics* hit = impl_->last_metrics;
  if (hit == nullptr || hit->spec != spec) {
    hit = nullptr;
    for (const std::unique_ptr<SizedMetrics>& m : impl_->metrics) {
      if (m->spec == spec) {
        hit = m.get();
        break;
      }
    }
    if (hit == nullptr) {
      auto m = std::make_unique<SizedMetrics>();
      m->spec = spec;
      const ResolvedFont* font = Resolve(spec);
      FT_Face face = font ? impl_->Face(*font) : nullptr;
      if (face && FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(spec.points) * 64, kDpi, kDpi) == 0) {
        m->usable = true;
        // Unhinted advances, as the page renderers draw without hinting.
        for (int byte = 0; byte < 256; ++byte) {
          const FT_UInt glyph = FT_Get_Char_Index(face, Cp1252ToCodePoint(static_cast<unsigned char>(byte)));
          if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            m->advance[byte] = face->glyph->advance.x;
        }
        const FT_Pos ascender = face->size->metrics.ascender;
        const FT_Pos descent = -face->size->metrics.descender;
        m->line.ascent = static_cast<int>(std::lround(static_cast<double>(ascender) / 64.0));
        m->line.height = static_cast<int>(std::lround(static_cast<double>(ascender + descent) / 64.0));
      }
      impl_->metrics.push_back(std::move(m));
      hit = impl_->metrics.back().get();
    }
    impl_->last_metrics = hit;
  }
  return *hit;
}

TextExtent FontCatalog::Measure(const FontSpec& spec, std::string_view text) { return Measure(Metrics(spec), text); }

TextExtent FontCatalog::Measure(const SizedMetrics& m, std::string_view text) {
  if (!m.usable) {
    // No usable face: an average sans-serif proportion.
    const int em = PointsToThousandths(m.spec.points);
    return TextExtent{static_cast<int>(text.size()) * em * 55 / 100, em * 12 / 10, em * 95 / 100};
  }
  FT_Pos advance = 0;
  for (char c : text) advance += m.advance[static_cast<unsigned char>(c)];
  TextExtent extent = m.line;
  extent.width = static_cast<int>(std::lround(static_cast<double>(advance) / 64.0));
  return extent;
}

}  // namespace platform::print
