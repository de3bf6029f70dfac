// Builds a complete table file image in memory from tables and entries:
// leaves filled in key order up to the writer's split limits, index levels up
// to one root, pages compressed when that saves a unit, placed in the block
// of their unit size, the header with its counters, optionally enciphered.
// Used for test fixtures and imports; no I/O.
//
// Use:
//   BulkBuilder b;
//   std::uint32_t t;
//   b.AddTable("Customer", def, /*oem=*/false, DefaultCollation(), &t);
//   std::uint32_t rec;
//   b.AddRecord(t, image, {}, &rec);     // data entry, key entries, memo chunks
//   b.AddEntry(any_entry);               // raw entries (e.g. damaged fixtures)
//   Bytes file;
//   b.Finish(&file);
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/format/codes.h"
#include "engine/format/collation.h"
#include "engine/format/definition.h"
#include "engine/format/entry.h"
#include "engine/format/header.h"
#include "engine/format/key_encoding.h"

namespace engine::format {

struct BulkOptions {
  std::optional<std::string> password;  // encipher the whole image
  std::uint32_t change_counter = 1;     // must be >= 1: the file has a root
  bool compress = true;                 // apply the run-length rule
  // Leaves are filled while the page would not need a split; a smaller fill
  // target (bytes of estimate) makes deeper trees from few entries in tests.
  std::uint32_t fill_target = kMaxStoredFill;
  static constexpr std::uint32_t kMaxStoredFill = 15094;
};

// What Finish produced, for tests and tools.
struct BulkStats {
  std::size_t entries = 0;
  std::size_t pages = 0;
  int levels = 0;
  std::uint32_t root_page = 0;
};

class BulkBuilder {
 public:
  explicit BulkBuilder(BulkOptions options = {});

  // Adds a table: issues its TableNumber, stores its name entry, definition
  // chunks and locale entry. The table's counters are written by Finish.
  InternalCode AddTable(std::string_view name, const TableDefinition& def, bool oem,
                        const CollationBlock& collation, std::uint32_t* table_number);

  // Adds a record from its ANSI image (record_length bytes): issues its
  // RecordNumber, stores the data entry (OEM-converted when the table says
  // so), one entry per key (none for an optional key whose components are
  // blank, none for an index declared without components) and the memo chunks.
  // `memos` holds one value per memo of the table, or is empty for none.
  InternalCode AddRecord(std::uint32_t table, ByteView image, const std::vector<Bytes>& memos,
                         std::uint32_t* record_number);

  // Adds a raw entry as given (no counters are kept for it).
  void AddEntry(Entry e);

  // Sets the counter to issue from (e.g. to test numbers near the limit).
  void SetLastNumber(std::uint32_t n) { last_number_ = n; }

  // Sorts, checks for equal key parts (kDuplicateEntry) and builds the file.
  // The builder's entries are consumed: call it once.
  InternalCode Finish(Bytes* file, BulkStats* stats = nullptr);

 private:
  struct TableState {
    std::string name;
    TableDefinition def;
    bool oem = false;
    CollationBlock collation;
    std::vector<KeySpec> keys;
    std::uint32_t records = 0;
    std::vector<std::uint32_t> key_counts;
  };

  BulkOptions options_;
  std::uint32_t last_number_ = 0;
  std::map<std::uint32_t, TableState> tables_;
  std::vector<Entry> entries_;
};

}  // namespace engine::format
