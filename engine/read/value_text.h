// Field values of a record image as text, for tools: integers in decimal,
// packed decimals with exactly their declared places ("-3.50"), floating
// point in the shortest form that reads back to the same value, strings
// clipped of trailing blanks and converted from the ANSI character set
// (Windows-1252) to UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "engine/format/bytes.h"
#include "engine/read/descriptors.h"

namespace engine::read {

enum class ValueKind { kNumber, kText, kNull };

struct ValueText {
  std::string text;
  ValueKind kind = ValueKind::kText;
};

// One field of a record image. Arrays give their elements separated by ";".
// A field lying outside the image gives an empty text.
ValueText FieldValue(const FieldDesc& field, format::ByteView record);

// One element (`size` bytes at `p`).
ValueText ElementValue(const FieldDesc& field, const std::uint8_t* p, std::size_t size);

// Packed decimal of `size` bytes with `places` decimals; "" when a nibble
// is not a digit.
std::string PackedDecimalText(const std::uint8_t* p, std::size_t size, int places);

std::string AnsiToUtf8(const std::uint8_t* p, std::size_t n);

// Writes a text as a CSV field (RFC 4180 quoting when needed).
std::string CsvField(const std::string& s);
// Writes a text as a JSON string literal (with quotes).
std::string JsonString(const std::string& s);

}  // namespace engine::read
