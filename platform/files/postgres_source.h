#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/format/collation.h"
#include "platform/files/engine_source.h"
#include "platform/files/postgres_connection.h"
#include "platform/files/table_source.h"

namespace platform {

// A declared table read from a PostgreSQL server, where rvk copy put it
// (layout in postgres_schema.h). Every read is a keyset query on the key's
// index: the rows after (or before) the cursor's key values, in the key's
// order, a batch at a time (no OFFSET, no whole-table fetch: memory holds
// one batch, whatever the table's size). A batch starts small after each
// positioning (a child level reads a few rows) and doubles while reading
// goes on. GET by key is one indexed lookup.
//
// Keys order as the file's: numbers by value, strings by the key column
// holding the engine's encoding; search values are encoded the same way,
// with the collation stored beside the copy. Ties go by record number.
//
// Failures answer 90 (2 for a table that is not on the server, 47 for one
// that lacks a declared column) with the server's text in LastError().
// Sources of one server share its connection.
class PostgresSource : public TableSource {
 public:
  PostgresSource(std::string name, RecordLayout layout, std::vector<SourceKey> keys,
                 std::shared_ptr<ServerConnection> server, std::string server_table);

  int Open() override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  SourceError LastError() const override;

  std::string_view Name() const override { return name_; }
  const RecordLayout& Layout() const override { return layout_; }
  uint8_t* Buffer() override { return buffer_.data(); }
  int FindKey(std::string_view name) const override;
  int KeyComponentCount(int key) const override;
  int KeyComponentField(int key, int component) const override;
  bool SameComponent(int key, int component, const VarRef& a, const VarRef& b) const override;
  int SetPrefix(int key, int fixed) override;
  int SetPrefixEnd(int key, int fixed) override;
  int Next() override;
  int Previous() override;
  int Get(int key) override;

  // Queries sent to the server since the source was made.
  long long Queries() const { return queries_; }
  // Rows a batch may hold at most (tests make it small).
  void SetBatchLimit(int rows) { batch_limit_ = rows < 1 ? 1 : rows; }

 private:
  struct Row {
    std::vector<uint8_t> image;
    std::vector<std::string> order;  // the key's order values and recno, as the server wrote them
  };
  // The cursor, as the engine keeps it. Positioned without values, NEXT
  // reads the first row and PREVIOUS the last. Positioned by a prefix, it
  // stands before the rows whose components are >= bound_: the record
  // buffer's values with the components after the prefix at their lowest
  // (or, for SetPrefixEnd, highest) value, as the engine's SET takes them.
  // After a read it stands on the row read: NEXT reads the row after it,
  // PREVIOUS the row before it. Once a read found no row, every read
  // finds none until the next positioning (exhausted_), as the engine's.
  enum class Cursor { kBefore, kOn };
  bool ValidKey(int key) const { return key >= 0 && key < static_cast<int>(keys_.size()); }
  // The order columns of a key (kRecordOrder: recno alone), recno last.
  const std::vector<std::string>& OrderColumns(int key) const;
  std::string OptionalFilter(int key) const;
  // The search value of component `c` of `key` from the record buffer.
  std::string SearchValue(int key, int c, const uint8_t* record) const;
  // Keeps an operation's answer for LastError().
  int Answer(int error) { return last_error_ = error; }
  int Position(int key, int fixed, bool highest);
  int Read(bool forward);
  int Lookup(int key);
  int Connect();
  int Fetch(bool forward);
  int ServerFailed(int error = kErrFileSystemError);
  bool DecodeRow(const ServerResult& r, int row, int order_from, int order_count, Row* out);
  std::string SelectList() const;

  std::string name_;
  RecordLayout layout_;
  std::vector<SourceKey> keys_;
  std::vector<uint8_t> buffer_;
  std::shared_ptr<ServerConnection> server_;
  std::string table_;
  std::vector<std::vector<std::string>> order_columns_;  // per key, and kRecordOrder last
  engine::format::CollationBlock collation_;
  bool oem_ = false;
  bool open_ = false;
  SourceError error_;  // the last failure's place and text
  int last_error_ = 0;

  int key_ = kRecordOrder;
  std::vector<std::string> bound_;
  Cursor cursor_ = Cursor::kBefore;
  bool exhausted_ = false;
  // The batch read from the cursor on: rows in the reading direction;
  // next_ is the next to hand out. complete_: the server had no more.
  std::vector<Row> batch_;
  size_t next_ = 0;
  bool batch_forward_ = true;
  bool batch_valid_ = false;
  bool complete_ = false;
  int batch_rows_ = 0;  // the next batch's size
  int batch_limit_ = 1000;
  long long queries_ = 0;
};

}  // namespace platform
