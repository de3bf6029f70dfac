// The platform's file object as the operation entry receives it: the
// declared name, owner and driver string, the record buffer, the record
// layout descriptor, the key and memo declarations, the state flags word and
// the error state the engine reports into. The platform's file layer fills
// it; tools and tests fill it directly (see table_reader.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/format/bytes.h"

namespace engine::read {

struct TableState;
struct SavedState;

// One entry of the record layout descriptor, in declaration order. A group
// (type 22) is followed by its `member_count` direct members (nested groups
// followed by their own members).
struct FieldDecl {
  std::uint8_t type = 0;
  std::uint32_t offset = 0;
  std::string label;          // "CUS:CUSTNO"
  std::string external_name;  // empty when none is declared
  std::vector<std::uint32_t> dimensions;  // empty for a scalar
  std::uint32_t element_size = 0;        // bytes of one element
  std::uint8_t places = 0;                // packed decimals
  std::string picture;                    // strings
  std::uint32_t member_count = 0;         // groups
};

struct MemoDecl {
  std::string label;
  std::string external_name;
  std::uint32_t size = 0;  // declared maximum size
  bool binary = false;
  bool blob = false;
};

struct KeyDecl {
  std::string label;
  std::string external_name;
  bool duplicates = false;
  bool optional = false;
  bool no_case = false;
  bool carried = false;
  bool primary = false;
  bool index = false;
  // Signed field numbers: n + 1 = field n ascending, -(n + 1) = descending (0-based n).
  std::vector<int> components;
};

// What the engine publishes about an error (the platform's error state).
struct ErrorState {
  int error = 0;                  // last error number (0 = success)
  std::string file_error_code;    // e.g. the internal code of a corruption, in decimal
  std::string file_error_message; // e.g. "Possible data corruption in file"
  std::string file_name;          // the file the error concerns
  // Declaration errors: kind, code, attribute word, ordinal (see descriptors.h).
  int declaration_kind = 0;
  int declaration_code = 0;
  std::string declaration_word;
  int declaration_ordinal = 0;
};

struct FileObject {
  std::string declared_name;   // "ORDERS" or "data/orders.rvk\!ORDERS"
  std::string owner;           // owner password; empty = none
  std::string driver_string;   // "/DECIMALCHECK=OFF" ...
  format::Bytes record;        // the record buffer (the engine sizes it in read mode)
  std::vector<FieldDecl> fields;
  std::vector<MemoDecl> memos;
  std::vector<KeyDecl> keys;
  // The declaration's create attribute: without it CREATE is refused (54).
  // Declarations made in code carry it unless they say otherwise.
  bool create = true;
  bool names_required = false;
  bool per_thread = false;
  bool oem = false;
  bool declaration_changed = false;  // set by the platform; the engine rebuilds and clears it

  std::uint32_t state_flags = 0;  // shared with the platform (codes.h kState*)
  std::string name;               // the name the engine published (after open)
  ErrorState errors;

  std::shared_ptr<TableState> state;  // the engine's table state; created on first use
};

// Arguments of one operation; fields not used by an operation are ignored.
struct OperationArgs {
  int key = -1;                  // 0-based key position in the declaration
  std::int64_t number = 0;       // pointer, count, seconds, access mode, limit
  int property = 0;              // property code
  std::int64_t index = 0;        // property index; component position; memo number
  std::int64_t first = 0;        // BLOB_YIELD / BLOB_TAKE byte range
  std::int64_t last = 0;
  std::string text;              // string argument (position, value, data, command)
  std::string result;            // string result
  std::shared_ptr<SavedState> saved;  // GETSTATE result / RESTORESTATE argument
};

}  // namespace engine::read
