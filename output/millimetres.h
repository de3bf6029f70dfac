// Report coordinates (thousandths of an inch) and pen widths converted to
// millimetres as 4-place decimals, rounded half away from zero once, on the
// exact quotient. Values are held as whole ten-thousandths of a millimetre.
#pragma once

#include <cstdint>
#include <string>

namespace output {

using Mm4 = int64_t;  // ten-thousandths of a millimetre

struct MmBox {
  Mm4 XPOS = 0, YPOS = 0, WIDTH = 0, HEIGHT = 0;
  bool operator==(const MmBox&) const = default;
};

// x / 39.35185, y / 39.42652, pen width / 23.78121284185.
Mm4 HorizontalMm(int64_t x);
Mm4 VerticalMm(int64_t y);
Mm4 PenMm(int64_t w);

// The CSS box of an element: with a pen width w the box grows by the pen and
// moves up and left by half of it.
MmBox PositionMm(int32_t top, int32_t left, int32_t bottom, int32_t right, uint16_t w);

// At most 15 significant digits, no trailing zeros or trailing point:
// 125000 prints as 12.5, 120000 as 12.
std::string FormatMm(Mm4 v);

}  // namespace output
