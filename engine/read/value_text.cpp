/*
 * Turns the bytes of a record image into text by field type. FieldValue checks that a field fits
 * the record and is large enough for its type, then splits an array into elements. ElementValue
 * decodes each element. Strings pass through Clip and AnsiToUtf8, packed decimals through
 * PackedDecimalText, and unknown types become hexadecimal. CsvField and JsonString then quote the
 * resulting UTF-8 text for output formats.
 */
#include "engine/read/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "engine/format/key_encoding.h"

namespace engine::read {
namespace {

// Windows-1252 0x80..0x9F; 0 = unassigned (shown as U+FFFD).
constexpr std::uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Inputs never exceed 0xFFFF here (bytes and the table entries), so the three-byte form is the
// longest needed.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

template <typename T>
T Load(const std::uint8_t* p) {
  T v;
  // memcpy reads unaligned record offsets without undefined behaviour.
  std::memcpy(&v, p, sizeof v);  // little-endian host, as the record images
  return v;
}

template <typename F>
ValueText FloatText(F v) {
  // Infinities and NaNs have no number text and are reported as null.
  if (!std::isfinite(v)) return {"", ValueKind::kNull};
  char buf[64];
  // std::to_chars without a precision gives the shortest text that parses back to the same value,
  // e.g. 0.1f as "0.1".
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return {std::string(buf, r.ptr), ValueKind::kNumber};
}

std::string Clip(const std::uint8_t* p, std::size_t n) {
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
  return AnsiToUtf8(p, n);
}

}  // namespace

std::string AnsiToUtf8(const std::uint8_t* p, std::size_t n) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    // Only 0x80..0x9F differ from Latin-1; every other byte is taken as the code point of the same
    // value.
    if (b >= 0x80 && b < 0xA0) {
      AppendUtf8(out, kHigh[b - 0x80] != 0 ? kHigh[b - 0x80] : 0xFFFD);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string PackedDecimalText(const std::uint8_t* p, std::size_t size, int places) {
  if (size == 0) return "0";
  // Any nonzero high nibble in the first byte marks the value as negative.
  const bool negative = (p[0] >> 4) != 0;
  std::string digits;
  digits.push_back(static_cast<char>('0' + (p[0] & 0x0F)));
  if ((p[0] & 0x0F) > 9) return "";
  for (std::size_t i = 1; i < size; ++i) {
    const int hi = p[i] >> 4, lo = p[i] & 0x0F;
    if (hi > 9 || lo > 9) return "";
    digits.push_back(static_cast<char>('0' + hi));
    digits.push_back(static_cast<char>('0' + lo));
  }
  if (places < 0) places = 0;
  while (digits.size() < static_cast<std::size_t>(places) + 1) digits.insert(digits.begin(), '0');
  std::string whole = digits.substr(0, digits.size() - places);
  const std::string fraction = digits.substr(digits.size() - places);
  const std::size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? "0" : whole.substr(nz);
  // Negative zero prints without a sign.
  const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string out = (negative && !zero) ? "-" : "";
  out += whole;
  if (places > 0) out += "." + fraction;
  return out;
}

ValueText ElementValue(const FieldDesc& f, const std::uint8_t* p, std::size_t size) {
  switch (f.type) {
    case format::kTypeByte: return {std::to_string(p[0]), ValueKind::kNumber};
    case format::kTypeShort: return {std::to_string(Load<std::int16_t>(p)), ValueKind::kNumber};
    case format::kTypeUShort: return {std::to_string(Load<std::uint16_t>(p)), ValueKind::kNumber};
    case format::kTypeDate:
    case format::kTypeTime:
    case format::kTypeLong: return {std::to_string(Load<std::int32_t>(p)), ValueKind::kNumber};
    case format::kTypeULong: return {std::to_string(Load<std::uint32_t>(p)), ValueKind::kNumber};
    case format::kTypeSReal: return FloatText(Load<float>(p));
    case format::kTypeReal: return FloatText(Load<double>(p));
    case format::kTypeDecimal:
    case format::kTypePDecimal: {
      std::string t = PackedDecimalText(p, size, f.places);
      if (t.empty()) return {"", ValueKind::kNull};
      return {t, ValueKind::kNumber};
    }
    // Strings keep the default text kind; numbers are marked kNumber.
    case format::kTypeString: return {Clip(p, size)};
    case format::kTypeCString: {
      std::size_t n = 0;
      while (n < size && p[n] != 0) ++n;
      return {Clip(p, n)};
    }
    case format::kTypePString: {
      // The length byte is capped at size-1, so a damaged length never reads past the element.
      const std::size_t n = size == 0 ? 0 : std::min<std::size_t>(p[0], size - 1);
      return {Clip(p + 1, n)};
    }
    // Types without a decoding show their raw bytes as uppercase hexadecimal.
    default: {
      static const char* hex = "0123456789ABCDEF";
      std::string out;
      for (std::size_t i = 0; i < size; ++i) {
        out.push_back(hex[p[i] >> 4]);
        out.push_back(hex[p[i] & 15]);
      }
      return {out};
    }
  }
}

ValueText FieldValue(const FieldDesc& f, format::ByteView record) {
  if (static_cast<std::uint64_t>(f.offset) + f.size > record.size()) return {"", ValueKind::kNull};
  // An element count of 0 is taken as one element. The field's size is split evenly among the
  // elements, e.g. a Long field of 8 bytes with count 2 has 4-byte elements and gives "1;2".
  const std::size_t count = f.element_count == 0 ? 1 : f.element_count;
  const std::size_t element = f.size / count;
  std::size_t need = 0;
  switch (f.type) {
    case format::kTypeByte: need = 1; break;
    case format::kTypeShort: case format::kTypeUShort: need = 2; break;
    case format::kTypeDate: case format::kTypeTime: case format::kTypeLong: case format::kTypeULong:
    case format::kTypeSReal: need = 4; break;
    case format::kTypeReal: need = 8; break;
    default: break;
  }
  // An element too small for its numeric type is null rather than a partial read.
  if (element < need) return {"", ValueKind::kNull};
  if (count == 1) return ElementValue(f, record.data() + f.offset, element);
  // A joined array is text even when its elements are numbers.
  ValueText all{"", ValueKind::kText};
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) all.text += ";";
    all.text += ElementValue(f, record.data() + f.offset + i * element, element).text;
  }
  return all;
}

// Any control character (a NUL too) is quoted: inside quotes every byte is
// taken as it is, so import reads back exactly what was dumped.
std::string CsvField(const std::string& s) {
  bool plain = true;
  for (const unsigned char c : s)
    if (c == ',' || c == '"' || c < 0x20 || c == 0x7F) plain = false;
  if (plain) return s;
  std::string out = "\"";
  for (char c : s) {
    // A quote inside the field is doubled.
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace engine::read
