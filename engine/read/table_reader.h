// A small typed facade over the operation entry for tools and tests:
// open a table (with or without a declaration), walk its records in
// record-number or key order, fetch by key or record number, read fields.
// It runs its operations with the writing half it is given: programs use
// the engine's entry point's reader (engine/entry/entry.h), which passes the
// whole engine.
//
//   TableReader r(side);
//   if (r.Open("orders.rvk\\!ITEMS") != 0) ... r.errors() ...
//   for (int e = r.First(); e == 0; e = r.Next()) use(r.Field("ITE:QTY"));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/format/collation.h"
#include "engine/read/descriptors.h"
#include "engine/read/file_object.h"
#include "engine/read/value_text.h"
#include "engine/read/write_side.h"

namespace engine::read {

class TableReader {
 public:
  explicit TableReader(const WriteSide& side) : side_(&side) {}
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  // The file object handed to the entry; set a declaration here before
  // Open to have it verified (else the stored definition is taken).
  FileObject& file() { return file_; }
  const ErrorState& errors() const { return file_.errors; }
  int error() const { return file_.errors.error; }

  // Opens NAME ("path" or "path\!TABLE") read-only, shared. Returns the error number.
  int Open(const std::string& name, const std::string& password = "", const std::string& options = "",
           int mode = 0x40);
  void Close();
  bool is_open() const;

  const Descriptors& descriptors() const;
  std::uint32_t RecordCount();

  // Order of First/Next/Last/Previous: key < 0 = record-number order.
  void SetOrder(int key) { order_ = key; }
  int First();
  int Last();
  int Next();
  int Previous();

  int GetByPointer(std::uint32_t record);
  // Fills the key's component fields from texts (in component order) and
  // fetches the record with that key value (the first for duplicates).
  int GetByKey(int key, const std::vector<std::string>& values);

  const format::Bytes& record() const { return file_.record; }
  std::uint32_t record_number();

  // Field by 0-based position or by name (as stored, case-insensitive); -1 when absent.
  int FindField(const std::string& name) const;
  int FindKey(const std::string& name) const;
  ValueText Field(std::size_t index) const;
  ValueText Field(const std::string& name) const;
  // Sets a field of the record buffer from text (numbers, strings, decimals); false when unsupported.
  bool SetField(std::size_t index, const std::string& text);

  // Text memo buffer or blob contents of memo `index` (0-based).
  format::Bytes Memo(std::size_t index);

  // Table names of a file, in stored order. Returns the error number.
  static int ListTables(const WriteSide& side, const std::string& file, const std::string& password,
                        std::vector<std::string>* names, ErrorState* errors = nullptr);

  // One operation on the file object through this reader's engine.
  std::int64_t Run(int code, FileObject& file);
  std::int64_t Run(int code, FileObject& file, OperationArgs& args);

 private:
  const format::CollationBlock& Collation() const;
  int Position(bool first);
  const WriteSide* side_;
  FileObject file_;
  int order_ = -1;
};

}  // namespace engine::read
