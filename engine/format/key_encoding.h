// Encoded key values: the components of a key, each exactly the declared
// size of its field, encoded from the record image so that comparing the
// encoded bytes orders the values (Field type codes as in the definition).
//
//   1 byte copied; 2 int16 / 6 int32: reversed, top bit flipped;
//   3 uint16, 4 date, 5 time, 7 uint32: reversed;
//   8 / 9 float: reversed; negative -> all bytes inverted, else sign bit set;
//   10 packed decimal: copied; sign nibble set -> nibble cleared, all bytes
//      inverted; then 0x80 subtracted from the first byte;
//   18 / 19 / 20 / 22 strings and groups: text bytes, zero-filled, case
//      folding when the key ignores case, then collation;
//   other types copied.
// A descending component is inverted afterwards; for floats and decimals a
// negative value's inversion and the descending inversion cancel.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/format/codes.h"
#include "engine/format/collation.h"
#include "engine/format/definition.h"

namespace engine::format {

enum FieldType : std::uint8_t {
  kTypeByte = 1,
  kTypeShort = 2,
  kTypeUShort = 3,
  kTypeDate = 4,
  kTypeTime = 5,
  kTypeLong = 6,
  kTypeULong = 7,
  kTypeSReal = 8,
  kTypeReal = 9,
  kTypeDecimal = 10,
  kTypePDecimal = 11,
  kTypeString = 18,
  kTypeCString = 19,
  kTypePString = 20,
  kTypeGroup = 22,
};

inline bool IsStringType(std::uint8_t t) { return t == kTypeString || t == kTypeCString || t == kTypePString; }

struct KeyComponentSpec {
  std::uint8_t type = 0;
  std::uint32_t offset = 0;  // in the record image
  std::uint32_t size = 0;    // declared size = bytes of the component
  bool descending = false;
};

struct KeySpec {
  std::vector<KeyComponentSpec> components;
  bool case_insensitive = false;
  std::uint32_t ValueSize() const;
};

// Builds the spec of key `key_index` of a definition (component fields by ordinal).
// kDefinitionBadComponentField when a component names no field.
InternalCode KeySpecFromDefinition(const TableDefinition& def, std::size_t key_index, KeySpec* out);

// Encodes one component from the field's `size` bytes at `field` into `out`
// (exactly `size` bytes written).
void EncodeComponent(const KeyComponentSpec& c, const std::uint8_t* field, bool case_insensitive,
                     const CollationBlock& collation, bool oem, std::uint8_t* out);

// Encodes the key value from an (ANSI) record image; appends ValueSize()
// bytes to *out. kKeyFieldOutsideRecord when a component reads past the image.
InternalCode EncodeKeyValue(const KeySpec& key, ByteView record, const CollationBlock& collation,
                            bool oem, Bytes* out);

// True when every component of the key is blank in the record (optional
// keys store no entry then): strings all spaces or NULs (type 19 up to the
// terminator, type 20 a zero count), other types all zero bytes.
bool IsBlankKey(const KeySpec& key, ByteView record);

}  // namespace engine::format
