#include "engine/format/key_encoding.h"

#include <algorithm>
#include <cstring>

namespace engine::format {

std::uint32_t KeySpec::ValueSize() const {
  std::uint32_t n = 0;
  for (const auto& c : components) n += c.size;
  return n;
}

InternalCode KeySpecFromDefinition(const TableDefinition& def, std::size_t key_index, KeySpec* out) {
  const KeyDef& key = def.keys.at(key_index);
  KeySpec spec;
  spec.case_insensitive = key.IgnoresCase();
  for (const KeyComponentDef& c : key.components) {
    if (c.field >= def.fields.size()) return InternalCode::kDefinitionBadComponentField;
    const FieldDef& f = def.fields[c.field];
    spec.components.push_back({f.type, f.offset, f.size, c.direction == 1});
  }
  *out = std::move(spec);
  return InternalCode::kOk;
}

namespace {

void Reverse(const std::uint8_t* in, std::uint32_t n, std::uint8_t* out) {
  for (std::uint32_t i = 0; i < n; ++i) out[i] = in[n - 1 - i];
}

void Invert(std::uint8_t* p, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
}

}  // namespace

void EncodeComponent(const KeyComponentSpec& c, const std::uint8_t* field, bool case_insensitive,
                     const CollationBlock& collation, bool oem, std::uint8_t* out) {
  const std::uint32_t n = c.size;
  if (n == 0) return;
  // Every case first builds the ascending form; a descending component is
  // its bitwise inverse. For a negative float or decimal the ascending form
  // is already inverted, so descending leaves it plain: the two inversions
  // cancel, as the format requires.
  switch (c.type) {
    case kTypeShort:
    case kTypeLong:
      Reverse(field, n, out);
      out[0] ^= 0x80;
      break;
    case kTypeUShort:
    case kTypeDate:
    case kTypeTime:
    case kTypeULong:
      Reverse(field, n, out);
      break;
    case kTypeSReal:
    case kTypeReal:
      Reverse(field, n, out);
      if (out[0] & 0x80)
        Invert(out, n);
      else
        out[0] |= 0x80;
      break;
    case kTypeDecimal:
      std::memcpy(out, field, n);
      if (out[0] & 0xF0) {
        out[0] &= 0x0F;
        Invert(out, n);
      }
      out[0] = static_cast<std::uint8_t>(out[0] - 0x80);
      break;
    case kTypeString:
    case kTypeGroup:
      std::memcpy(out, field, n);
      if (case_insensitive) FoldCase(collation, out, n);
      ApplyCollation(collation, oem, out, n);
      break;
    case kTypeCString: {
      std::uint32_t len = 0;
      while (len < n && field[len] != 0) ++len;
      std::memcpy(out, field, len);
      std::memset(out + len, 0, n - len);
      if (case_insensitive) FoldCase(collation, out, n);
      ApplyCollation(collation, oem, out, n);
      break;
    }
    case kTypePString: {
      // The component keeps the field's declared size; the count byte is
      // not part of it, so at most size - 1 characters exist to copy.
      std::uint32_t len = std::min<std::uint32_t>(field[0], n - 1);
      std::memcpy(out, field + 1, len);
      std::memset(out + len, 0, n - len);
      if (case_insensitive) FoldCase(collation, out, n);
      ApplyCollation(collation, oem, out, n);
      break;
    }
    default:
      // 1 (byte), 11 and any other code: copied. Only type 10 gets the
      // decimal rule; keys of type 11 written elsewhere are ordered by their
      // raw bytes, so changing that would misplace their entries.
      std::memcpy(out, field, n);
      break;
  }
  if (c.descending) Invert(out, n);
}

InternalCode EncodeKeyValue(const KeySpec& key, ByteView record, const CollationBlock& collation,
                            bool oem, Bytes* out) {
  for (const auto& c : key.components)
    if (static_cast<std::uint64_t>(c.offset) + c.size > record.size())
      return InternalCode::kKeyFieldOutsideRecord;
  std::size_t at = out->size();
  out->resize(at + key.ValueSize());
  for (const auto& c : key.components) {
    EncodeComponent(c, record.data() + c.offset, key.case_insensitive, collation, oem,
                    out->data() + at);
    at += c.size;
  }
  return InternalCode::kOk;
}

bool IsBlankKey(const KeySpec& key, ByteView record) {
  auto blank_text = [](const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == ' ' || b == 0; });
  };
  for (const auto& c : key.components) {
    if (static_cast<std::uint64_t>(c.offset) + c.size > record.size()) return false;
    const std::uint8_t* p = record.data() + c.offset;
    bool blank;
    switch (c.type) {
      case kTypeString:
      case kTypeGroup:
        blank = blank_text(p, c.size);
        break;
      case kTypeCString: {
        std::size_t len = 0;
        while (len < c.size && p[len] != 0) ++len;
        blank = blank_text(p, len);
        break;
      }
      case kTypePString:
        blank = c.size == 0 || blank_text(p + 1, std::min<std::size_t>(p[0], c.size - 1));
        break;
      default:
        blank = std::all_of(p, p + c.size, [](std::uint8_t b) { return b == 0; });
        break;
    }
    if (!blank) return false;
  }
  return true;
}

}  // namespace engine::format
