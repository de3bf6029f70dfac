#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/values/var_ref.h"

namespace platform {

// Display pictures: value + picture -> text of exactly the picture's width.
//
// Numbers "n[-][0]W[.P]" and "N[-][0]W[.P]": W characters in all, P decimals
// (the point counts in W), right justified. The value is rounded half away
// from zero to P decimals. Capital N is the same picture as lower-case n: no
// digit grouping, so a layout drawn for W digits shows W digits whichever
// case it was written in. A leading "0" before W zero-fills ("n05": 42 ->
// "00042").
// Negative values always show a leading "-" (a sign is never dropped, which
// would show a wrong value); the "-" flag is accepted and means the same.
//
// Strings "sN": the text left justified, cut or blank padded to N.
//
// Dates "d1": mm/dd/yy, "d2": mm/dd/yyyy, right justified in 8 and 10
// characters; day number 0 shows blanks.
//
// Patterns "P...P" (e.g. "P(###) ###-####P"): the text between the P's, each
// "#" replaced by one digit of the value's integer part, right aligned,
// unused leading "#" positions showing 0. The width is the length of the
// text between the P's.
//
// A value that does not fit (too many digits, a negative value in a pattern,
// a date out of range, an invalid packed decimal) never shows wrong digits:
// the whole width is filled with "#".

constexpr int kPictureOk = 0;
constexpr int kPictureInvalid = 1;  // picture text not understood
constexpr int kMaxPictureWidth = 255;

enum class PictureKind : uint8_t { kNumber, kString, kDate, kPattern };

// A picture text read once, for formatting many values by it (a report
// control formats its variable on every band it prints).
struct Picture {
  PictureKind kind = PictureKind::kNumber;
  int width = 0;
  int places = 0;
  bool zero_fill = false;  // n0W
  int date_format = 0;     // d1, d2
  std::string pattern;     // text between the P's
  int slots = 0;           // "#" positions of the pattern
};

// Reads a picture text. kPictureInvalid when this formatter does not know it.
int ParsePicture(std::string_view text, Picture* picture);

// Formats `value` by `picture` into `out`. kPictureInvalid (out empty) for a
// picture this formatter does not know.
int FormatPicture(const VarRef& value, std::string_view picture, std::string& out);
// The same by a parsed picture.
void FormatPicture(const VarRef& value, const Picture& picture, std::string& out);

// Numbers and patterns are formatted from the value's whole units of the
// last place shown where an integer decides (integers, packed decimals of up
// to 18 digits, reals away from ties), and by way of exact decimal text
// otherwise. This is the text route alone, the definition the other keeps to.
int FormatPictureByText(const VarRef& value, std::string_view picture, std::string& out);

// Width in characters of a picture, or -1 when it is not valid.
int PictureWidth(std::string_view picture);

}  // namespace platform
