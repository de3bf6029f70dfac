// A declared table for the record-writing tests: ITEMS with ID LONG @0 and
// NAME STRING(12) @4 (record length 16); key 0 KEYID unique on ID, key 1
// KEYNAME with duplicates, ignoring case, on NAME; a 600-byte text memo
// NOTES and a blob PHOTO. Operations go through the operation entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/entry/entry.h"
#include "engine/read/codes.h"
#include "engine/read/file_object.h"
#include "engine/write/file_io.h"
#include "engine/read/file_context.h"
#include <functional>
#include <memory>

namespace engine::write::testing {

struct ItemsTable {
  explicit ItemsTable(const std::string& name, bool memos = true, bool optional_name = false);
  ~ItemsTable();

  read::FileObject file;
  int Op(int code, std::int64_t number = 0, int key = -1);
  int Open(int mode = read::kAccessReadWrite | read::kDenyWrite) { return Op(read::kOpOpen, mode); }
  void Close() { Op(read::kOpClose); }
  void Set(std::int32_t id, const std::string& name);
  std::int32_t Id() const;
  std::string Name() const;  // clipped
  std::uint32_t Pointer() { return static_cast<std::uint32_t>(entry::Operation(read::kOpPointerFile, file)); }
  // The text memo buffer (declared size) and the blob.
  void SetNotes(const std::string& text);
  std::string Notes() const;  // clipped
  int SetPhoto(const std::string& bytes);
  std::string Photo();

 private:
  std::function<std::unique_ptr<FileIo>(read::FileContext&)> previous_io_;
};

// Records in key order through the read path: (record number, id, name).
struct Row {
  std::uint32_t record;
  std::int32_t id;
  std::string name;
  bool operator==(const Row&) const = default;
};
std::vector<Row> ReadInOrder(const std::string& name, int key, bool backwards);

}  // namespace engine::write::testing
