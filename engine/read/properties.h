// Table properties and schema queries (GET_PROPERTY, SET_PROPERTY,
// GETPROPERTYkey). Answers are text: numbers in decimal, flags "1" when
// true and empty when false.
#pragma once

#include <string>

#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::read {

// FULLBUILD as a file property: "1" when set, empty when clear (SEND
// FULLBUILD reads and sets the same flag).
inline constexpr int kPropertyFullBuild = 29232;

// index 0 = the table; > 0 = the field at that 1-based position (the key,
// for 31851); < 0 = the memo at that position.
int GetProperty(TableState& t, FileObject& file, int property, std::int64_t index, std::string* out);
int SetProperty(TableState& t, FileObject& file, int property, std::int64_t index, const std::string& value);
// key: 0-based; component: 1-based (component queries only).
int GetKeyProperty(const TableState& t, int key, int property, std::int64_t component, std::string* out);

}  // namespace engine::read
