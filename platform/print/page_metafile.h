// A page model written as one placeable WMF (1000 units per inch, so page
// coordinates pass unchanged), with the report engine's object markers
// around every control: begin "STRING" / counted text / font, colours and
// ExtTextOut / end "STRING"; begin "LINE" / pen, MoveTo, LineTo / end
// "LINE"; begin "BOX" / brush, pen, Rectangle / end "BOX". Page sections,
// when the page has them, are marked with section start and end records.
//
// Colours in the model are 0xRRGGBB; the metafile stores COLORREF values
// (0x00BBGGRR), and reading a page back converts them again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/print/page_model.h"

namespace platform::print {

inline constexpr uint16_t kPageUnitsPerInch = 1000;

uint32_t ToColorRef(int32_t rgb);
int32_t FromColorRef(uint32_t colorref);

std::vector<uint8_t> PageToMetafile(const PageModel& page);

// Result 0, or errno of the failed write (the file is not left half written).
// `scratch` (optional): a buffer kept by the caller between pages, so a long
// report does not allocate one per page.
int WritePageMetafile(const PageModel& page, const std::string& path, std::vector<uint8_t>* scratch = nullptr);

}  // namespace platform::print
