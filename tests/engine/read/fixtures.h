// Test fixtures: table definitions, record images and table files built
// with the bulk builder, written into a temporary directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/bulk_builder.h"
#include "engine/format/definition.h"
#include "engine/read/file_object.h"

namespace engine::read::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// CUSTOMER: CUS:CUSTNO LONG @0, CUS:NAME STRING(20) @4, CUS:BALANCE
// DECIMAL(7,2) @24 (4 bytes), CUS:RATE REAL @28; record length 36.
// Keys: 0 CUS:KEYCUSTNO (CUSTNO, unique, primary), 1 CUS:KEYNAME (NAME,
// duplicates, case-insensitive). With memos: 0 CUS:NOTES text memo of 600
// bytes, 1 CUS:PHOTO blob; with binary_notes the text memo is binary.
format::TableDefinition CustomerDefinition(bool memos = false, bool binary_notes = false);

// A record image of the customer table (balance as text, e.g. "-3.50").
format::Bytes CustomerRecord(std::int32_t custno, const std::string& name, const std::string& balance,
                             double rate);

// The platform's declaration matching a definition (labels from the
// stored names, keys from the stored keys).
void Declare(const format::TableDefinition& def, FileObject* file);

// Writes bytes to a file.
void WriteFile(const std::string& path, const format::Bytes& bytes);
format::Bytes ReadFile(const std::string& path);

// A file with one CUSTOMER table of `count` records: custno = 10 * i
// (i = 1..count), name "NAME<count - i>" (so name order reverses custno
// order), balance i/100 negative for odd i, rate i + 0.25.
struct CustomerFile {
  std::string path;
  std::vector<std::uint32_t> record_numbers;  // in insertion order
};
CustomerFile MakeCustomerFile(const TempDir& dir, const std::string& name, int count,
                              format::BulkOptions options = {}, bool memos = false);

}  // namespace engine::read::testing
