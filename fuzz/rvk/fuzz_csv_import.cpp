// Any CSV text: the reader ends, every record reports a line within the
// text and lines never go backwards, and converting its cells into a
// record of every field type stays inside the record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rvk/csv_reader.h"
#include "tools/rvk/field_text.h"

namespace {

std::vector<engine::read::FieldDesc> Fields() {
  std::vector<engine::read::FieldDesc> out;
  std::uint32_t offset = 0;
  auto add = [&](std::uint8_t type, std::uint32_t size, std::uint8_t places = 0, std::uint8_t decimal_size = 0) {
    engine::read::FieldDesc f;
    f.type = type;
    f.name = "F" + std::to_string(out.size());
    f.offset = offset;
    f.size = f.element_size = size;
    f.places = places;
    f.decimal_size = decimal_size;
    offset += size;
    out.push_back(f);
  };
  add(1, 1);         // BYTE
  add(2, 2);         // SHORT
  add(3, 2);         // USHORT
  add(6, 4);         // LONG
  add(7, 4);         // ULONG
  add(8, 4);         // SREAL
  add(9, 8);         // REAL
  add(10, 4, 2, 4);  // DECIMAL(7,2)
  add(11, 1, 0, 1);  // PDECIMAL(1,0)
  add(18, 6);        // STRING(6)
  add(19, 6);        // CSTRING(6)
  add(20, 6);        // PSTRING(6)
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<engine::read::FieldDesc> fields = Fields();
  const std::size_t length = fields.back().offset + fields.back().size;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rvk::CsvReader reader(text);
  std::vector<std::string> cells;
  std::string error;
  int line = 0, last = 0;
  // Each call consumes at least one character, so this many calls end it.
  for (std::size_t calls = 0; calls <= size + 1; ++calls) {
    const rvk::CsvReader::Result r = reader.Next(&cells, &line, &error);
    if (r == rvk::CsvReader::Result::kEnd) return 0;
    if (r == rvk::CsvReader::Result::kError) continue;
    if (line < last || line < 1 || static_cast<std::size_t>(line) > size + 1) __builtin_trap();
    last = line;
    std::vector<std::uint8_t> record(length, 0xEE);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::string why;
      rvk::StoreCell(fields[c % fields.size()], cells[c], record.data(), record.size(), &why);
    }
  }
  __builtin_trap();  // the reader did not end
}
