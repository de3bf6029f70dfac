// ANSI (Windows-1252) <-> OEM (code page 850) conversion for tables whose
// OEM flag is set. Latin-1 letters map exactly both ways; ANSI characters
// with no OEM counterpart take a best-fit character (e.g. the euro sign
// becomes 'E'), and OEM-only characters (box drawing) map back best-fit too,
// so a round trip is exact for ASCII and Latin-1 text only.
#pragma once

#include <cstdint>

#include "engine/format/bytes.h"
#include "engine/format/definition.h"

namespace engine::format {

std::uint8_t AnsiToOem(std::uint8_t b);
std::uint8_t OemToAnsi(std::uint8_t b);
void AnsiToOem(std::uint8_t* bytes, std::size_t n);
void OemToAnsi(std::uint8_t* bytes, std::size_t n);

enum class OemDirection { kToOem, kToAnsi };

// Converts the string fields (types 18-20) of a record image that are not
// overlaid: type 18 whole, type 19 up to the terminator, type 20 the counted
// characters. Fields lying outside the image are skipped.
void ConvertRecordStrings(const TableDefinition& def, OemDirection dir, std::uint8_t* record,
                          std::size_t record_length);

}  // namespace engine::format
