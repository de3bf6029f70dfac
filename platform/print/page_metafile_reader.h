// Reads a page metafile back into a page model, for the preview and for
// printing. It plays the drawing records a report page is made of (pens,
// brushes, fonts, colours, MoveTo/LineTo, Rectangle, ExtTextOut, window
// origin); markers and other records are skipped. Any placeable WMF with
// those records reads, whatever its units per inch.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/print/page_model.h"

namespace platform::print {

inline constexpr int kMetafileOk = 0;
inline constexpr int kMetafileUnreadable = 1;  // the file could not be read
inline constexpr int kMetafileInvalid = 2;     // not a placeable WMF, or damaged

int ReadPageMetafile(std::span<const uint8_t> bytes, PageModel* page, std::string* error = nullptr);
int ReadPageMetafileFile(const std::string& path, PageModel* page, std::string* error = nullptr);

}  // namespace platform::print
