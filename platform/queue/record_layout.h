#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/values/value_type.h"
#include "platform/values/var_ref.h"

namespace platform {

// One named field of a record layout. Names are kept as given
// ("PROD:DESCRIPTION"); lookups by text ignore case and surrounding blanks.
struct FieldDef {
  std::string name;
  ValueType type = ValueType::kNone;
  uint32_t size = 0;      // bytes (strings: declared length)
  uint8_t digits = 0;     // DECIMAL only
  uint8_t places = 0;     // DECIMAL only
  uint32_t offset = 0;    // set by RecordLayout::Add
};

// Field constructors: FieldOf("ITEM:LINENO", ValueType::kShort),
// StringField("PROD:DESCRIPTION", 50), DecimalField("ITEM:PRICE", 7, 2).
FieldDef FieldOf(std::string name, ValueType type);
FieldDef StringField(std::string name, uint32_t length);
FieldDef DecimalField(std::string name, int digits, int places);

// The layout of a record: fields one after the other without padding, in the
// order added. Field indexes are 0-based.
class RecordLayout {
 public:
  RecordLayout() = default;
  RecordLayout(std::initializer_list<FieldDef> fields);

  // Appends a field at the end of the record; returns its index.
  int Add(FieldDef field);

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const FieldDef& Field(int index) const { return fields_[static_cast<size_t>(index)]; }
  uint32_t RecordSize() const { return size_; }

  // Index of the field whose name equals `name` ignoring case and blanks
  // around it; -1 when there is none.
  int Find(std::string_view name) const;

  // Reference to field `index` inside a record image at `record`.
  VarRef RefAt(uint8_t* record, int index) const;

  // Blanks strings and zeroes numbers of a record image: what Clear on every
  // field writes. The fields cover the record without gaps, so this is one
  // copy of a cleared image kept with the layout.
  void ClearRecord(uint8_t* record) const;

 private:
  std::vector<FieldDef> fields_;
  uint32_t size_ = 0;
  // RecordSize() bytes: every field as Clear leaves it. A field of no type
  // (which Clear leaves alone) or whose reference has another size than the
  // field makes the image unusable: such a layout is cleared per field.
  std::vector<uint8_t> cleared_;
  bool image_ok_ = true;
};

}  // namespace platform
