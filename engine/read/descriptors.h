// The engine's descriptors of one table (fields, memos and blobs, keys),
// built from the platform's declaration or taken from a stored definition,
// and the declaration checks made while building them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/definition.h"
#include "engine/format/definition_stream.h"
#include "engine/read/file_object.h"

namespace engine::read {

struct FieldDesc {
  std::uint8_t type = 0;
  std::uint32_t offset = 0;
  std::string name;            // the external name when declared, else the label
  std::string label;
  std::string external_name;
  bool name_from_label = false;
  std::uint32_t member_count = 0;   // groups
  std::uint32_t element_count = 1;
  std::uint32_t size = 0;           // element_count x element size
  bool overlay = false;
  std::uint32_t overlays = 0;       // 1-based position of the overlaid field, 0 = none
  std::uint32_t ordinal = 0;        // 0-based
  std::uint8_t places = 0;          // packed decimals
  std::uint8_t decimal_size = 0;    // packed decimals: element size
  std::uint32_t element_size = 0;   // strings: declared length
  std::string picture;
};

struct MemoDesc {
  std::string name;   // external name
  std::string label;
  std::uint32_t max_size = 0;
  std::uint16_t flags = 0;  // format::MemoDef::kBinary, kBlob
  std::uint32_t position = 0;  // 1-based
  bool IsBlob() const { return (flags & format::MemoDef::kBlob) != 0; }
  bool IsBinary() const { return (flags & format::MemoDef::kBinary) != 0; }
};

struct KeyComponentDesc {
  std::uint32_t field = 0;     // 0-based field ordinal
  std::uint8_t direction = 0;  // 0 ascending, 1 descending
};

struct KeyDesc {
  std::string name;   // external name
  std::string label;
  std::uint8_t attributes = 0;  // format::KeyDef::k* bits
  std::vector<KeyComponentDesc> components;
  std::uint8_t number = 0;      // 0-based key number
  bool AllowsDuplicates() const { return (attributes & format::KeyDef::kDuplicates) != 0; }
  bool WithoutComponents() const { return (attributes & format::KeyDef::kIndexNoComponents) != 0; }
};

// Declaration attribute byte of the table state.
inline constexpr std::uint8_t kAttrNamesRequired = 0x01;
inline constexpr std::uint8_t kAttrPerThread = 0x02;
inline constexpr std::uint8_t kAttrOem = 0x04;

struct Descriptors {
  std::vector<FieldDesc> fields;
  std::vector<MemoDesc> memos;
  std::vector<KeyDesc> keys;
  std::uint32_t record_length = 0;
  std::uint8_t attributes = 0;
};

// A declaration error as the platform's declaration-error operation takes it.
struct DeclarationError {
  format::DefinitionItem kind = format::DefinitionItem::kNone;
  int code = 0;
  std::string word;
  int ordinal = 0;       // 1-based; components: 1000 x key + component
  std::string message;   // the engine's own message, when it has one
};

// Builds the descriptors from the declaration. Returns 0, 47 (with *error
// filled), 75 (invalid field type descriptor) or 8.
int BuildDescriptors(const FileObject& file, Descriptors* out, DeclarationError* error);

// The declaration in the shape of the stored definition (for verify mode).
format::TableDefinition ToDefinition(const Descriptors& d);

// Read mode: descriptors taken from a stored definition.
Descriptors FromDefinition(const format::TableDefinition& def, std::uint8_t attributes);

// Publishes a declaration error into the file object's error state.
void ReportDeclarationError(const DeclarationError& e, ErrorState* errors);

// The platform's name of a field type (property 31745).
std::string TypeName(std::uint8_t type);

}  // namespace engine::read
