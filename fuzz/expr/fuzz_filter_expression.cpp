// Any text given to the filter compiler either compiles or is refused with
// a message; a compiled filter evaluates over any record image of the
// table's length without reading outside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/write/filter_expression.h"

namespace {

engine::read::Descriptors Table() {
  using engine::read::FieldDesc;
  engine::read::Descriptors d;
  auto add = [&](std::uint8_t type, const char* label, std::uint32_t offset, std::uint32_t size, std::uint8_t places = 0) {
    FieldDesc f;
    f.type = type;
    f.label = f.name = label;
    f.offset = offset;
    f.size = size;
    f.element_size = size;
    f.places = places;
    f.decimal_size = static_cast<std::uint8_t>(places ? size : 0);
    f.ordinal = static_cast<std::uint32_t>(d.fields.size());
    d.fields.push_back(f);
  };
  add(6, "ITE:ID", 0, 4);         // LONG
  add(18, "ITE:NAME", 4, 12);     // STRING(12)
  add(10, "ITE:PRICE", 16, 4, 2); // DECIMAL(7,2)
  add(9, "ITE:RATE", 20, 8);      // REAL
  add(2, "ITE:QTY", 28, 2);       // SHORT
  d.record_length = 30;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const engine::read::Descriptors desc = Table();
  // The first bytes are the record image, the rest is the filter text.
  const std::size_t image = size < desc.record_length ? size : desc.record_length;
  engine::format::Bytes record(desc.record_length, 0);
  std::memcpy(record.data(), data, image);
  const std::string text(reinterpret_cast<const char*>(data) + image, size - image);
  std::string error;
  auto filter = engine::write::FilterExpression::Compile(text, desc, &error);
  if (filter == nullptr) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  (void)filter->Holds(record);
  return 0;
}
