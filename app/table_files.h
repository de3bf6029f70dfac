// Writes table files of the order database from records in memory, through
// the engine's bulk builder (the files hold the stored definition the
// dictionary's declaration is checked against). Used for the demo data and
// for test fixtures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/dictionary.h"
#include "engine/format/bulk_builder.h"

namespace app {

class TableFileBuilder {
 public:
  explicit TableFileBuilder(TableId id);
  TableFileBuilder(const TableFileBuilder&) = delete;
  TableFileBuilder& operator=(const TableFileBuilder&) = delete;

  // 0, or the definition's / builder's error code (then nothing can be added).
  int Status() const { return status_; }
  // The record being composed; cleared (blanks and zeroes) after every Add.
  platform::VarRef Field(std::string_view name);
  // Sets a field from text (numbers, decimals, strings); false when the table
  // has no such field or the text does not fit.
  bool Set(std::string_view name, std::string_view text);
  // Adds the composed record. Returns 0 or the builder's internal code.
  int Add();
  int RecordCount() const { return records_; }
  // Builds the file and writes it to `path` (the physical name plus ".RVK"
  // under `data_dir` for WriteInto). Returns 0, the builder's internal code,
  // or -1 when the file cannot be written.
  int Write(const std::string& path);
  int WriteInto(const std::string& data_dir);

 private:
  TableId id_;
  int status_ = 0;
  std::vector<uint8_t> record_;
  std::unique_ptr<engine::format::BulkBuilder> builder_;
  std::uint32_t table_ = 0;
  int records_ = 0;
};

}  // namespace app
