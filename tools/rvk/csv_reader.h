// Reads CSV as `rvk dump` writes it (RFC 4180): fields separated by ",",
// a field in double quotes may hold commas, line breaks and doubled quotes;
// records end with LF or CR LF. Every record reports the line it starts on,
// so that errors can name it. Depends on the standard library only (it is
// also a fuzz target).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rvk {

class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  // The next record: true with its fields and first line; false at the end
  // of the text or on a malformed record (then *error says why and the
  // reader has skipped to the next line break outside quotes).
  // Empty lines are skipped.
  enum class Result { kRecord, kEnd, kError };
  Result Next(std::vector<std::string>* fields, int* line, std::string* error);

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

}  // namespace rvk
