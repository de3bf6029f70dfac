// The schema file of `rvk import`: a JSON object describing a table's
// fields and keys, turned into the declarations a CREATE takes.
//
//   {
//     "fields": [
//       {"name": "ITE:ID",    "type": "LONG"},
//       {"name": "ITE:NAME",  "type": "STRING", "size": 20},
//       {"name": "ITE:PRICE", "type": "DECIMAL", "digits": 9, "places": 2}
//     ],
//     "keys": [
//       {"name": "ITE:KEYID",   "fields": ["ITE:ID"], "primary": true},
//       {"name": "ITE:KEYNAME", "fields": ["ITE:NAME", "-ITE:ID"],
//        "duplicates": true, "nocase": true, "optional": false}
//     ]
//   }
//
// Field types: BYTE, SHORT, USHORT, LONG, ULONG, DATE, TIME, SREAL, REAL
// (no size); STRING, CSTRING, PSTRING ("size" in bytes, 1 to 65520);
// DECIMAL, PDECIMAL ("digits" 1 to 31, "places" 0 to digits). Fields lie
// one after the other in the order given. A key's "fields" name its
// components in order, a leading "-" for descending; its attributes
// ("primary", "duplicates", "nocase", "optional") default to false.
// Names are written PREFIX:NAME and compared ignoring case.
#pragma once

#include <string>
#include <vector>

#include "engine/read/file_object.h"

namespace rvk {

struct TableSchema {
  std::vector<engine::read::FieldDecl> fields;
  std::vector<engine::read::KeyDecl> keys;
  std::uint32_t record_length = 0;
};

// Parses the schema text; false with *error naming the problem.
bool ParseSchema(const std::string& text, TableSchema* schema, std::string* error);

}  // namespace rvk
