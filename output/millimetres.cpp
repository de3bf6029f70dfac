/*
 * Converts report coordinates and pen widths into whole ten-thousandths of a millimetre, and
 * formats those values as decimal text. Each conversion first builds one exact integer fraction in
 * 128-bit arithmetic, then rounds it once in RoundDiv. PositionMm puts the coordinate term and the
 * pen term over one common denominator, so the pen offset is never rounded on its own.
 */
#include "output/millimetres.h"

namespace output {
namespace {

// 128-bit intermediates keep the quotients exact (products reach about 10^33).
__extension__ typedef __int128 i128;

// The scales as integer fractions: 39.35185 = 3935185 / 10^5,
// 39.42652 = 3942652 / 10^5, 23.78121284185 = 2378121284185 / 10^11.
constexpr i128 kX = 3935185;
constexpr i128 kY = 3942652;
constexpr i128 kPen = 2378121284185;
constexpr i128 kXNum = 1000000000;            // 10^4 (places) * 10^5
constexpr i128 kPenNum = 1000000000000000LL;  // 10^4 * 10^11

// num / den rounded half away from zero; den > 0.
Mm4 RoundDiv(i128 num, i128 den) {
  bool neg = num < 0;
  i128 a = neg ? -num : num;
  i128 q = a / den;
  // Rounds on the magnitude, so halves go away from zero: 7/2 gives q 3 with remainder 1, and 1*2
  // >= 2 makes it 4, so -7/2 gives -4.
  if ((a % den) * 2 >= den) ++q;
  return static_cast<Mm4>(neg ? -q : q);
}

// coord / scale + pen_factor * w / pen, pen_factor one of -1/2, 0, 1.
Mm4 Combine(int64_t coord, i128 scale, int64_t w, int pen_twice) {
  // pen_twice: the pen term's factor times two (-1, 0 or 2)
  i128 den = scale * kPen * 2;
  // coord*10^9/scale plus (pen_twice/2)*w*10^15/kPen, both brought over the common denominator
  // scale*kPen*2.
  i128 num = static_cast<i128>(coord) * kXNum * kPen * 2 +
             static_cast<i128>(pen_twice) * w * kPenNum * scale;
  return RoundDiv(num, den);
}

}  // namespace

// For example x = 1000 gives 10^12 / 3935185: q is 254117 with remainder 2593355, and twice that
// reaches the divisor, so the result is 254118 (25.4118 mm).
Mm4 HorizontalMm(int64_t x) { return RoundDiv(static_cast<i128>(x) * kXNum, kX); }
Mm4 VerticalMm(int64_t y) { return RoundDiv(static_cast<i128>(y) * kXNum, kY); }
Mm4 PenMm(int64_t w) { return RoundDiv(static_cast<i128>(w) * kPenNum, kPen); }

MmBox PositionMm(int32_t top, int32_t left, int32_t bottom, int32_t right, uint16_t w) {
  MmBox b;
  // The difference is taken in 64 bits, so right - left cannot overflow int32.
  int64_t width = static_cast<int64_t>(right) - left;
  int64_t height = static_cast<int64_t>(bottom) - top;
  // With a pen, the position shifts by minus half a pen width and the size grows by one whole pen
  // width.
  if (w != 0) {
    b.XPOS = Combine(left, kX, w, -1);
    b.YPOS = Combine(top, kY, w, -1);
    b.WIDTH = Combine(width, kX, w, 2);
    b.HEIGHT = Combine(height, kY, w, 2);
  } else {
    b.XPOS = HorizontalMm(left);
    b.YPOS = VerticalMm(top);
    b.WIDTH = HorizontalMm(width);
    b.HEIGHT = VerticalMm(height);
  }
  return b;
}

std::string FormatMm(Mm4 v) {
  bool neg = v < 0;
  // Negating v+1 and adding 1 afterwards avoids negating the most negative int64.
  uint64_t a = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  std::string s = std::to_string(a / 10000);
  uint64_t frac = a % 10000;
  if (frac != 0) {
    std::string f = std::to_string(frac);
    // The fraction is padded to four digits and then stripped of trailing zeros, so frac 5 becomes
    // "0005" and frac 5000 becomes "5".
    f.insert(0, 4 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return (neg && a != 0 ? "-" : "") + s;
}

}  // namespace output
