// Writes one table of the order database record by record through the
// engine's operation entry: CREATE from the dictionary's declaration, then
// ADD with every key maintained, inside transactions of `batch` records
// (one file per transaction, so commits are few and the file's bytes depend
// only on what was added). The auto-numbered component of the table's key
// receives the next free number of its group when the record leaves it 0,
// as the access layer numbers new records.
//
// Transactions are process-wide: one writer at a time between Create and
// Finish.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/dictionary.h"
#include "engine/read/file_object.h"
#include "platform/values/var_ref.h"

namespace app {

class DemoTableWriter {
 public:
  DemoTableWriter(TableId id, const std::string& data_dir);
  ~DemoTableWriter();
  DemoTableWriter(const DemoTableWriter&) = delete;
  DemoTableWriter& operator=(const DemoTableWriter&) = delete;

  // Deletes an existing file of the table, creates the table, opens it for
  // writing (deny write) and starts a transaction. Returns the error number.
  int Create(int batch = 20000);
  // A field of the record being composed (unbound when there is none).
  platform::VarRef Field(std::string_view name);
  // Sets a field from text; false when there is no such field or the text
  // does not fit.
  bool Set(std::string_view name, std::string_view text);
  // Numbers the record (see above) and adds it. The composed record keeps
  // what was stored, so the caller can read the number given; Clear starts
  // the next one. Returns the error number.
  int Add();
  void Clear();
  // Commits the last transaction and closes the table. Returns the error
  // number; the table is closed in any case (uncommitted records are lost
  // when the commit fails).
  int Finish();

  int RecordCount() const { return records_; }
  // What the engine said about the last failure.
  const engine::read::ErrorState& errors() const { return file_.errors; }
  const std::string& FileName() const { return file_.declared_name; }

 private:
  int Run(int code, int key = -1, std::int64_t number = 0);
  // Fills the auto-numbered component: 1 + the highest stored value of the
  // record's group, or 1 for a new group.
  int Number();

  TableId id_;
  engine::read::FileObject file_;
  std::vector<std::uint8_t> record_;
  int auto_key_ = -1;        // key with an auto-numbered component; -1 none
  int auto_component_ = -1;  // 0-based position of that component
  int records_ = 0;
  int batch_ = 0;
  int pending_ = 0;  // records added since the transaction began
  bool in_transaction_ = false;
};

}  // namespace app
