// The engine's state of one declared table (one per platform file object):
// names, descriptors, buffers, its TableNumber in the shared FileContext,
// the sequence state, the operation flags and the error bookkeeping.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/format/collation.h"
#include "engine/format/definition.h"
#include "engine/format/entry.h"
#include "engine/format/key_encoding.h"
#include "engine/read/descriptors.h"
#include "engine/read/file_context.h"
#include "engine/read/write_side.h"

namespace engine::write {
struct TableWriteState;
}  // namespace engine::write

namespace engine::read {

struct PhysicalFile;

// Owns the writing half's state of a table; made and destroyed by that half
// (the reading half only carries it).
struct TableWriteStateDeleter {
  void (*destroy)(write::TableWriteState*) = nullptr;
  void operator()(write::TableWriteState* p) const {
    if (destroy != nullptr) destroy(p);
  }
};

// Runtime state of one memo or blob (declaration order).
struct MemoState {
  format::Bytes buffer;   // text memo: exactly the declared size, space-filled
  format::Bytes shadow;   // text memo under watch: the value as read
  bool has_shadow = false;
  format::Bytes blob;     // blob contents; empty = no buffer
  bool accessed = false;  // blob accessed flag
};

// Sequence modes (see sequence.h).
enum class SeqMode : int {
  kRecordOrder = 0, kKeyOrder = 1, kFileStart = 2, kFilePointer = 3, kFileKey = 4,
  kKeyStart = 5, kKeyExact = 6, kKeyKey = 7, kKeyPointer = 8,
};

// The last positioning operation, for GETSTATE / RESTORESTATE.
struct LastPositioning {
  int code = 0;          // 0 = none
  int key = -1;
  std::int64_t pointer = 0;
  std::string position;  // position string (RESETfile / RESETkey), or the record image
  format::Bytes record;  // the record buffer the key value was built from
};

struct TableState {
  // ---- names and options ----
  std::string full_name;        // path, plus "\!" and the table name unless UNNAMED
  std::string file_name;        // completed path of the physical file
  std::string table_name = "UNNAMED";
  std::string chosen_table_name;  // picked in the choose-file dialog
  std::string owner;
  std::string options;          // driver option string
  bool name_set = false, owner_set = false, options_set = false;  // set through properties
  bool decimal_check_off = false;

  // ---- descriptors ----
  Descriptors desc;
  format::TableDefinition def;          // in force: the declaration or the stored definition
  std::vector<format::KeySpec> key_specs;
  bool read_mode = false;               // opened without a declaration
  std::vector<MemoState> memos;

  // ---- the halves ----
  const WriteSide* side = &ReadHalfAlone();  // chosen when the state is made
  std::unique_ptr<write::TableWriteState, TableWriteStateDeleter> writing;  // the writing half's state, if any

  // ---- file ----
  std::shared_ptr<PhysicalFile> physical;
  FileContext* file = nullptr;          // physical->context while open
  std::uint32_t table_number = 0;
  format::CollationBlock collation;
  bool oem = false;
  int access_mode = 0;
  Cursor data_cursor;
  Cursor counter_cursor;
  Cursor memo_cursor;
  std::vector<Cursor> key_cursors;
  // Built indexes without components: their entries, in contexts without a
  // physical file (memory_keys.h), by key position.
  std::map<int, std::unique_ptr<FileContext>> memory_keys;

  // ---- record ----
  format::Bytes last_read;              // the record exactly as last read
  std::uint32_t current_record = 0;     // 0 = none
  std::uint32_t held_record = 0;        // the record this table holds, 0 = none

  // ---- sequence ----
  bool has_search = false;
  format::Entry search;                 // key part + 4-byte data part
  SeqMode mode = SeqMode::kRecordOrder;
  int seq_key = -1;                     // the key a key-order sequence uses
  std::uint32_t op_flags = 0;
  int hold_seconds = -1;                // -1 = wait without limit
  std::int64_t wait_started = 0;
  std::string position;                 // last position query result
  format::Entry scratch_candidate;      // reused buffers of the read path
  format::Bytes scratch_key;            // the search key of a direct read
  format::Bytes scratch_search;         // a sequence's first search key among equal key values
  LastPositioning last_positioning;
  int last_code = 0;                    // last operation and its result (GETSTATE)
  int last_result = 0;

  // ---- driver trace (properties 29443, 29442, 29481, 29518) ----
  std::string trace_file;
  int trace_setting_a = 0;
  int trace_setting_b = 0;

  // ---- errors ----
  int last_error = 0;
  int corruption = 0;                   // remembered internal code, 0 = none
  bool close_pending = false;

  bool IsOpen() const { return (op_flags & 1u) != 0; }

  TableState() = default;
  TableState(const TableState&) = delete;
  TableState& operator=(const TableState&) = delete;
  // A state dropped while its table is open (its file object went away
  // without CLOSE) still gives its use of the physical file back.
  ~TableState();
};

// The clock in hundredths of a second (injectable for tests of the hold wait).
using HundredthsClock = std::function<std::int64_t()>;
HundredthsClock& EngineClock();

}  // namespace engine::read
