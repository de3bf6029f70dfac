/*
 * Builds record layouts by laying fields end to end, each field's offset being the running size,
 * and keeps beside them a record image in which every field has been cleared. ClearRecord copies
 * that image in one step when every field could be cleared into it at its own size. Otherwise it
 * clears field by field through RefAt.
 */
#include "platform/queue/record_layout.h"

#include <cstring>

#include "platform/values/decimal.h"
#include "platform/values/text.h"

namespace platform {

FieldDef FieldOf(std::string name, ValueType type) {
  FieldDef f;
  f.name = std::move(name);
  f.type = type;
  // A reference made with a null address, used only to read the fixed byte size of its type.
  f.size = VarRef::At(type, nullptr, 0).size;
  return f;
}

FieldDef StringField(std::string name, uint32_t length) {
  FieldDef f;
  f.name = std::move(name);
  f.type = ValueType::kString;
  f.size = length;
  return f;
}

FieldDef DecimalField(std::string name, int digits, int places) {
  FieldDef f;
  f.name = std::move(name);
  f.type = ValueType::kDecimal;
  f.digits = static_cast<uint8_t>(digits);
  f.places = static_cast<uint8_t>(places);
  f.size = DecimalSize(digits);
  return f;
}

RecordLayout::RecordLayout(std::initializer_list<FieldDef> fields) {
  for (const FieldDef& f : fields) Add(f);
}

int RecordLayout::Add(FieldDef field) {
  field.offset = size_;
  size_ += field.size;
  cleared_.resize(size_);
  // Clear writes the reference's size, which is the field's for every field
  // the constructors above make.
  const VarRef ref = VarRef::At(field.type, cleared_.data() + field.offset, field.size, field.digits, field.places);
  if (ref.type == ValueType::kNone || ref.size != field.size) {
    // A zero-size field whose reference is also zero-size writes nothing, so the image stays
    // usable.
    image_ok_ = image_ok_ && field.size == 0 && ref.size == 0;
  } else {
    ref.Clear();
  }
  fields_.push_back(std::move(field));
  return FieldCount() - 1;
}

int RecordLayout::Find(std::string_view name) const {
  // Only leading blanks are dropped here before the case-insensitive compare.
  size_t first = name.find_first_not_of(' ');
  name = first == std::string_view::npos ? std::string_view() : name.substr(first);
  for (int i = 0; i < FieldCount(); ++i) {
    if (EqualNoCase(fields_[static_cast<size_t>(i)].name, name)) return i;
  }
  return -1;
}

VarRef RecordLayout::RefAt(uint8_t* record, int index) const {
  const FieldDef& f = Field(index);
  return VarRef::At(f.type, record + f.offset, f.size, f.digits, f.places);
}

void RecordLayout::ClearRecord(uint8_t* record) const {
  if (!image_ok_) {
    for (int i = 0; i < FieldCount(); ++i) RefAt(record, i).Clear();
  } else if (size_ > 0) {
    std::memcpy(record, cleared_.data(), size_);
  }
}

}  // namespace platform
