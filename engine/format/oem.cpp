#include "engine/format/oem.h"

#include <algorithm>
#include <array>

#include "engine/format/key_encoding.h"

namespace engine::format {

namespace {

// Code page 850 position of each Latin-1 character U+00A0..U+00FF; the
// ANSI (Windows-1252) bytes 0xA0..0xFF are those same characters.
constexpr std::uint8_t kLatin1ToOem[96] = {
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

// Best fit for ANSI 0x80..0x9F, which code page 850 lacks (except the florin).
constexpr std::uint8_t kAnsiHighToOem[32] = {
    'E', '?', ',', 0x9F, '"', '.', '+', '+', '^', '%', 'S', '<', 'O', '?', 'Z', '?',
    '?', '\'', '\'', '"', '"', 0xFA, '-', '-', '~', 'T', 's', '>', 'o', '?', 'z', 'Y',
};

struct Tables {
  std::array<std::uint8_t, 256> to_oem{};
  std::array<std::uint8_t, 256> to_ansi{};
};

// OEM-only characters of code page 850 (box drawing, shades, a few letters)
// map back to the nearest ANSI character.
std::uint8_t OemOnlyToAnsi(std::uint8_t o) {
  switch (o) {
    case 0x9F: return 0x83;  // florin
    case 0xD5: return 'i';   // dotless i
    case 0xF2: return '_';   // double low line
    case 0xB3: case 0xBA: return '|';
    case 0xC4: case 0xCD: return '-';
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDF: case 0xFE: return '#';
    default: return '+';  // corners and junctions
  }
}

Tables BuildTables() {
  Tables t;
  for (int i = 0; i < 256; ++i) t.to_ansi[i] = 0;
  for (int i = 0; i < 0x80; ++i) t.to_oem[i] = t.to_ansi[i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 32; ++i) t.to_oem[0x80 + i] = kAnsiHighToOem[i];
  std::array<bool, 256> mapped{};
  for (int i = 0; i < 96; ++i) {
    std::uint8_t o = kLatin1ToOem[i];
    t.to_oem[0xA0 + i] = o;
    t.to_ansi[o] = static_cast<std::uint8_t>(0xA0 + i);
    mapped[o] = true;
  }
  for (int o = 0x80; o < 256; ++o)
    if (!mapped[o]) t.to_ansi[o] = OemOnlyToAnsi(static_cast<std::uint8_t>(o));
  return t;
}

const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

void ConvertBytes(OemDirection dir, std::uint8_t* p, std::size_t n) {
  if (dir == OemDirection::kToOem)
    AnsiToOem(p, n);
  else
    OemToAnsi(p, n);
}

}  // namespace

std::uint8_t AnsiToOem(std::uint8_t b) { return GetTables().to_oem[b]; }
std::uint8_t OemToAnsi(std::uint8_t b) { return GetTables().to_ansi[b]; }

void AnsiToOem(std::uint8_t* bytes, std::size_t n) {
  const auto& t = GetTables().to_oem;
  for (std::size_t i = 0; i < n; ++i) bytes[i] = t[bytes[i]];
}

void OemToAnsi(std::uint8_t* bytes, std::size_t n) {
  const auto& t = GetTables().to_ansi;
  for (std::size_t i = 0; i < n; ++i) bytes[i] = t[bytes[i]];
}

void ConvertRecordStrings(const TableDefinition& def, OemDirection dir, std::uint8_t* record,
                          std::size_t record_length) {
  for (const FieldDef& f : def.fields) {
    if (f.overlay != 0 || !IsStringType(f.type) || f.size == 0) continue;
    if (static_cast<std::size_t>(f.offset) + f.size > record_length) continue;
    // Arrays of strings convert element by element (each has its own
    // terminator or count).
    std::size_t element = f.element_size != 0 && f.element_size <= f.size ? f.element_size : f.size;
    for (std::size_t at = 0; at + element <= f.size; at += element) {
      std::uint8_t* p = record + f.offset + at;
      if (f.type == kTypeString) {
        ConvertBytes(dir, p, element);
      } else if (f.type == kTypeCString) {
        std::size_t n = 0;
        while (n < element && p[n] != 0) ++n;
        ConvertBytes(dir, p, n);
      } else if (element > 1) {  // length-prefixed: the count byte stays
        std::size_t n = std::min<std::size_t>(p[0], element - 1);
        ConvertBytes(dir, p + 1, n);
      }
    }
  }
}

}  // namespace engine::format
