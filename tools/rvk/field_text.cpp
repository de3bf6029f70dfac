/*
 * Turns a CSV cell's text into a field's bytes inside a record image. StoreCell first checks that
 * the field is neither an array nor a group and lies inside the record, then dispatches on its
 * type. Integers go through Whole's range check, reals through from_chars, decimals through
 * Decimal's packed digits, and strings through Utf8ToAnsi and the field's padding rule. On bad
 * input each path returns false with a message before writing any byte, and an empty cell stands
 * for zero in numeric fields.
 */
#include "tools/rvk/field_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/format/key_encoding.h"

namespace rvk {
namespace {

using namespace engine::format;
using engine::read::FieldDesc;

// Windows-1252 bytes 0x80..0x9F (0 where the code page has no character).
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool Whole(const std::string& cell, std::int64_t low, std::int64_t high, std::int64_t* out, std::string* error) {
  if (cell.empty()) return *out = 0, true;
  // A leading + is skipped because from_chars rejects it, while a leading - is parsed by
  // from_chars.
  const char* b = cell.data() + (cell[0] == '+' ? 1 : 0);
  const char* e = cell.data() + cell.size();
  auto r = std::from_chars(b, e, *out);
  // int64 overflow and a value outside the type's bounds both give the range message, so 300 for a
  // BYTE is out of range. Trailing junk such as 3x is not a whole number instead.
  if (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && r.ptr == e && (*out < low || *out > high))) {
    *error = "\"" + cell + "\" is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    return false;
  }
  if (r.ec != std::errc() || r.ptr != e) return *error = "\"" + cell + "\" is not a whole number", false;
  return true;
}

template <typename T>
void Put(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);  // little-endian host, as the record images
}

// Packs digits as BCD into decimal_size bytes: the first byte holds the sign in its high nibble
// and one digit, and each later byte holds two digits. With size 3 and 2 places, -12.5 becomes
// digits 01250, stored as 0xB0 0x12 0x50.
bool Decimal(const FieldDesc& f, const std::string& cell, std::uint8_t* p, std::string* error) {
  std::string s = cell.empty() ? "0" : cell;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  const std::size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
  if ((whole.empty() && fraction.empty()) || whole.find_first_not_of("0123456789") != std::string::npos ||
      fraction.find_first_not_of("0123456789") != std::string::npos)
    return *error = "\"" + cell + "\" is not a decimal number", false;
  const std::size_t places = f.places;
  // Trailing zeros beyond the places lose nothing.
  while (fraction.size() > places && fraction.back() == '0') fraction.pop_back();
  if (fraction.size() > places)
    return *error = "\"" + cell + "\" has more than " + std::to_string(places) + " decimal places", false;
  fraction.resize(places, '0');
  const std::size_t nz = whole.find_first_not_of('0');
  // Leading zeros are dropped so they do not count against the field's capacity.
  whole = nz == std::string::npos ? "" : whole.substr(nz);
  const std::size_t capacity = 2 * static_cast<std::size_t>(f.decimal_size) - 1;
  if (whole.size() + places > capacity)
    return *error = "\"" + cell + "\" has more digits than the field holds", false;
  std::string digits = whole + fraction;
  digits.insert(0, capacity - digits.size(), '0');
  // A negative zero gets no sign, so -0 and 0 give the same bytes.
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  p[0] = static_cast<std::uint8_t>((negative && !zero ? 0xB0 : 0) | (digits[0] - '0'));
  for (std::size_t i = 1; i < f.decimal_size; ++i)
    p[i] = static_cast<std::uint8_t>(((digits[2 * i - 1] - '0') << 4) | (digits[2 * i] - '0'));
  return true;
}

}  // namespace

// Decodes each UTF-8 sequence by its lead byte. Code points below 0x80 and from 0xA0 to 0xFF map
// to the same byte, and all others are searched in kHigh. A bad lead byte, a short or wrong
// continuation, or a character with no byte returns false.
bool Utf8ToAnsi(const std::string& text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    int extra = 0;
    if (b < 0x80) c = b;
    else if ((b & 0xE0) == 0xC0) c = b & 0x1F, extra = 1;
    else if ((b & 0xF0) == 0xE0) c = b & 0x0F, extra = 2;
    else if ((b & 0xF8) == 0xF0) c = b & 0x07, extra = 3;
    else return false;
    for (int k = 1; k <= extra; ++k) {
      // A sequence that would run past the end fails instead of reading beyond the text.
      if (i + k >= text.size()) return false;
      const auto n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      c = (c << 6) | (n & 0x3F);
    }
    i += 1 + extra;
    if (extra == 1 && c < 0x80) return false;  // an overlong form
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      *out += static_cast<char>(c);
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] != 0 && kHigh[k] == c) found = k;
    if (found < 0) return false;
    *out += static_cast<char>(0x80 + found);
  }
  return true;
}

bool StoreCell(const FieldDesc& f, const std::string& cell, std::uint8_t* record, std::size_t size,
               std::string* error) {
  // Widening to 64 bits keeps offset + size from wrapping before it is compared with the record
  // size.
  if (f.element_count != 1 || f.type == kTypeGroup || static_cast<std::uint64_t>(f.offset) + f.size > size)
    return *error = "field " + f.name + " cannot be imported (an array, a group or outside the record)", false;
  std::uint8_t* p = record + f.offset;
  std::int64_t v = 0;
  switch (f.type) {
    case kTypeByte:
      if (!Whole(cell, 0, 255, &v, error)) return false;
      return Put(p, static_cast<std::uint8_t>(v)), true;
    case kTypeShort:
      if (!Whole(cell, -32768, 32767, &v, error)) return false;
      return Put(p, static_cast<std::int16_t>(v)), true;
    case kTypeUShort:
      if (!Whole(cell, 0, 65535, &v, error)) return false;
      return Put(p, static_cast<std::uint16_t>(v)), true;
    // DATE and TIME take the signed 32-bit range and are stored like LONG.
    case kTypeDate:
    case kTypeTime:
    case kTypeLong:
      if (!Whole(cell, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), &v, error))
        return false;
      return Put(p, static_cast<std::int32_t>(v)), true;
    case kTypeULong:
      if (!Whole(cell, 0, std::numeric_limits<std::uint32_t>::max(), &v, error)) return false;
      return Put(p, static_cast<std::uint32_t>(v)), true;
    case kTypeSReal:
    case kTypeReal: {
      double d = 0;
      if (!cell.empty()) {
        const char* b = cell.data() + (cell[0] == '+' ? 1 : 0);
        auto r = std::from_chars(b, cell.data() + cell.size(), d);
        if (r.ec != std::errc() || r.ptr != cell.data() + cell.size() || !std::isfinite(d))
          return *error = "\"" + cell + "\" is not a number", false;
      }
      if (f.type == kTypeReal) return Put(p, d), true;
      // The double is parsed first and then narrowed; a value beyond float's largest finite value
      // is refused instead of becoming infinity.
      if (std::fabs(d) > std::numeric_limits<float>::max())
        return *error = "\"" + cell + "\" is out of range for a SREAL", false;
      return Put(p, static_cast<float>(d)), true;
    }
    case kTypeDecimal:
    case kTypePDecimal: return Decimal(f, cell, p, error);
    case kTypeString:
    case kTypeCString:
    case kTypePString: {
      std::string ansi;
      if (!Utf8ToAnsi(cell, &ansi)) return *error = "the text has characters the field cannot hold", false;
      // STRING uses every byte, CSTRING keeps one for the NUL, and PSTRING keeps one for its
      // length byte and is capped at 255, so a PSTRING of size 300 holds 255.
      const std::size_t room = f.type == kTypeString    ? f.size
                               : f.type == kTypeCString ? (f.size > 0 ? f.size - 1 : 0)
                                                        : std::min<std::size_t>(f.size > 0 ? f.size - 1 : 0, 255);
      if (ansi.size() > room)
        return *error = "the text is longer than the field's " + std::to_string(room) + " characters", false;
      if (f.type == kTypeString) {
        // STRING pads the rest with blanks, while the other two string types pad with NULs.
        std::memset(p, ' ', f.size);
        std::memcpy(p, ansi.data(), ansi.size());
      } else if (f.type == kTypeCString) {
        std::memset(p, 0, f.size);
        std::memcpy(p, ansi.data(), ansi.size());
      } else {
        std::memset(p, 0, f.size);
        p[0] = static_cast<std::uint8_t>(ansi.size());
        std::memcpy(p + 1, ansi.data(), ansi.size());
      }
      return true;
    }
    default: return *error = "field " + f.name + " has a type that cannot be imported", false;
  }
}

}  // namespace rvk
