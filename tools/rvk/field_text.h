// Strict conversion of a CSV cell to a field's bytes, the inverse of the
// dump's rendering: whole numbers within the type's range, decimals with
// at most the field's places, reals, and text (UTF-8 in, Windows-1252 in
// the record) that fits the field. Nothing is rounded or cut.
#pragma once

#include <cstdint>
#include <string>

#include "engine/read/descriptors.h"

namespace rvk {

// Writes the cell into `record` at the field; false with *error when the
// text does not fit the field exactly.
bool StoreCell(const engine::read::FieldDesc& f, const std::string& cell, std::uint8_t* record, std::size_t size,
               std::string* error);

// UTF-8 text as Windows-1252 bytes; false when a character has no byte.
bool Utf8ToAnsi(const std::string& text, std::string* out);

}  // namespace rvk
