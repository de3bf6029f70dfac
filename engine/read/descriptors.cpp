/*
 * Turns a table's declaration of fields, memos and keys into checked descriptors, converts
 * descriptors to and from the stored definition, and formats declaration errors. BuildDescriptors
 * runs BuildFields, BuildMemos and BuildKeys in that order on one fresh Descriptors. Keys refer to
 * fields by position, so fields must come first, and the result reaches the caller only when all
 * three pass. Field checks walk the flat field list recursively by group, tracking the next free
 * offset at each level. FromDefinition rebuilds what the stored form drops: group member counts
 * and overlay links.
 */
#include "engine/read/descriptors.h"

#include <new>

#include "engine/format/key_encoding.h"
#include "engine/read/codes.h"

namespace engine::read {
namespace {

using format::DefinitionItem;

// Upper bound on the summed sizes of the fields that take their own bytes; the sum becomes the
// record length.
constexpr std::uint32_t kMaxTotal = 15000;

// One recursive walk of the flat declaration list, where each group is followed directly by its
// members. next is shared, so each level resumes where the nested level stopped.
struct FieldWalk {
  const std::vector<FieldDecl>& decls;
  Descriptors* out;
  DeclarationError* error;
  bool names_required;
  std::uint32_t total = 0;
  int result = kOk;
  // Groups nest as deep as the stored definition says; a hostile one must
  // be refused, not exhaust the stack.
  static constexpr int kMaxGroupDepth = 64;
  int depth = 0;

  // Keeps only the first declaration error, with a 1-based ordinal. The walk goes on afterwards,
  // so a later structural problem can still end it with 75.
  void FieldError(int code, const char* word, std::uint32_t ordinal) {
    if (result != kOk) return;
    *error = DeclarationError{DefinitionItem::kField, code, word, static_cast<int>(ordinal) + 1, {}};
    result = kErrBadDeclaration;
  }

  // The top level has no member count: it runs to the last field.
  static constexpr std::uint32_t kToEnd = 0xFFFFFFFFu;

  // Walks `count` fields starting at decls[*next] at one group level whose
  // running end starts at `start`. Returns false on an invalid descriptor (75).
  bool Level(std::size_t* next, std::uint32_t count, std::uint32_t start, bool inherited_overlay) {
    // The offset at which the next field of this level must start in order to take new bytes.
    std::uint32_t running_end = start;
    std::vector<std::size_t> level_fields;  // indexes into out->fields at this level
    for (std::uint32_t n = 0; n < count; ++n) {
      if (*next >= decls.size()) {
        if (count == kToEnd) break;
        return false;  // a group announces more members than exist
      }
      const std::size_t index = (*next)++;
      const FieldDecl& d = decls[index];
      FieldDesc f;
      f.type = d.type;
      f.offset = d.offset;
      f.ordinal = static_cast<std::uint32_t>(index);
      f.label = d.label;
      f.external_name = d.external_name;
      f.name_from_label = d.external_name.empty();
      f.name = f.name_from_label ? d.label : d.external_name;
      // A gap after the running end is invalid.
      if (d.offset > running_end) return false;
      f.overlay = inherited_overlay;
      // A field that starts before the running end must share its start with an earlier field of
      // this same level. overlays then holds the 1-based index in out->fields of the earliest such
      // field.
      if (d.offset < running_end) {
        std::uint32_t overlaid = 0;
        for (std::size_t i : level_fields)
          if (out->fields[i].offset == d.offset) {
            overlaid = static_cast<std::uint32_t>(i) + 1;
            break;
          }
        if (overlaid == 0) return false;
        f.overlay = true;
        f.overlays = overlaid;
      }
      if (names_required && !f.overlay && d.label.empty() && d.external_name.empty())
        FieldError(1, "LABEL", index);
      // Example: dimensions {10, 20} with element size 4 give 200 elements and 800 bytes, and no
      // dimensions give one element. The products are clamped instead of wrapped.
      std::uint64_t elements = 1;
      for (std::uint32_t dim : d.dimensions) elements *= dim;
      if (elements > 0xFFFFFFFFu) elements = 0xFFFFFFFFu;
      f.element_count = static_cast<std::uint32_t>(elements);
      std::uint64_t size = elements * d.element_size;
      f.size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
      const bool group = d.type == format::kTypeGroup;
      switch (d.type) {
        // Numeric types 1 to 9 need nothing beyond their size.
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
          break;
        case format::kTypeDecimal:
        case format::kTypePDecimal:
          f.places = d.places;
          // The decimal size is the element size narrowed to a byte.
          f.decimal_size = static_cast<std::uint8_t>(d.element_size);
          break;
        case format::kTypeString:
          if (d.element_size > 15000) FieldError(4, "SIZE", index);
          f.element_size = d.element_size;
          f.picture = d.picture;
          break;
        case format::kTypeCString:
          if (d.element_size < 1 || d.element_size > 15001) FieldError(4, "SIZE", index);
          f.element_size = d.element_size;
          f.picture = d.picture;
          break;
        case format::kTypePString:
          f.element_size = d.element_size;
          f.picture = d.picture;
          break;
        case format::kTypeGroup:
          f.member_count = d.member_count;
          break;
        default:
          // An overlay of an unknown type gets no type error.
          if (!f.overlay) FieldError(2, "TYPE", index);
          break;
      }
      // Only fields that take their own bytes count here: overlays share bytes, and a group's
      // bytes are counted through its members. A single field over the limit is a DIM error, a
      // field that pushes the total over is a SIZE error, and neither is added.
      if (!f.overlay && !group) {
        if (f.size > kMaxTotal) {
          FieldError(5, "DIM", index);
        } else if (total + f.size > kMaxTotal) {
          FieldError(5, "SIZE", index);
        } else {
          total += f.size;
        }
      }
      // An overlay never advances the running end, even when it starts exactly at it.
      const bool advances = !f.overlay && d.offset == running_end;
      out->fields.push_back(f);
      level_fields.push_back(out->fields.size() - 1);
      if (advances) running_end += f.size;
      // Members are walked from the group's own offset and inherit its overlay state, after the
      // group has already advanced this level by its full size. Nesting deeper than kMaxGroupDepth
      // fails the whole walk.
      if (group) {
        if (++depth > kMaxGroupDepth) return false;
        const bool ok = Level(next, d.member_count, d.offset, f.overlay);
        --depth;
        if (!ok) return false;
      }
    }
    return true;
  }
};

// A structural failure returns 75 whatever declaration error was recorded. Otherwise record_length
// is the checked total and the result is 0 or 47.
int BuildFields(const FileObject& file, Descriptors* out, DeclarationError* error) {
  FieldWalk walk{file.fields, out, error, file.names_required};
  std::size_t next = 0;
  // Top-level fields: one level whose running end starts at offset 0; a group
  // there takes its members with it, so the level is not counted.
  if (!walk.Level(&next, FieldWalk::kToEnd, 0, false)) return kErrBadFieldType;
  out->record_length = walk.total;
  return walk.result;
}

// Every memo is converted, even after an error, and position is 1-based.
int BuildMemos(const FileObject& file, Descriptors* out, DeclarationError* error) {
  int result = kOk;
  for (std::size_t i = 0; i < file.memos.size(); ++i) {
    const MemoDecl& d = file.memos[i];
    MemoDesc m;
    m.name = d.external_name;
    m.label = d.label;
    m.max_size = d.size;
    m.flags = static_cast<std::uint16_t>((d.binary ? format::MemoDef::kBinary : 0) |
                                         (d.blob ? format::MemoDef::kBlob : 0));
    m.position = static_cast<std::uint32_t>(i) + 1;
    const int ordinal = static_cast<int>(i) + 1;
    // The first problem of the declaration is the one reported; the size
    // check of a memo still runs after an earlier problem of the same memo,
    // so a size error replaces that memo's earlier one.
    bool memo_error = false;
    if (result == kOk && file.names_required && d.label.empty() && d.external_name.empty()) {
      *error = DeclarationError{DefinitionItem::kMemo, 1, "LABEL", ordinal, {}};
      result = kErrBadDeclaration;
      memo_error = true;
    }
    // Memos from the 256th on are refused, that is, any index above 254.
    if (result == kOk && i > 254) {
      *error = DeclarationError{DefinitionItem::kMemo, 2, "MEMO/BLOB", ordinal, {}};
      result = kErrBadDeclaration;
      memo_error = true;
    }
    // Example: memo 3 with no name and size 70000 reports SIZE (3) for memo 3 instead of its LABEL
    // error, while an error from an earlier memo is kept.
    if ((result == kOk || memo_error) && d.size > 64000) {
      *error = DeclarationError{DefinitionItem::kMemo, 3, "SIZE", ordinal, {}};
      result = kErrBadDeclaration;
    }
    out->memos.push_back(std::move(m));
  }
  return result;
}

// Each key takes its 0-based number from its position. The label and count checks keep the first
// error, but a bad component returns 75 at once, so keys not yet built are dropped.
int BuildKeys(const FileObject& file, Descriptors* out, DeclarationError* error) {
  int result = kOk;
  for (std::size_t i = 0; i < file.keys.size(); ++i) {
    const KeyDecl& d = file.keys[i];
    KeyDesc k;
    k.name = d.external_name;
    k.label = d.label;
    k.number = static_cast<std::uint8_t>(i);
    const int ordinal = static_cast<int>(i) + 1;
    if (result == kOk && file.names_required && d.label.empty() && d.external_name.empty()) {
      *error = DeclarationError{DefinitionItem::kKey, 1, "LABEL", ordinal, {}};
      result = kErrBadDeclaration;
    }
    if (result == kOk && i >= format::kMaxKeys) {
      *error = DeclarationError{DefinitionItem::kKey, 2, "KEY", ordinal, {}};
      result = kErrBadDeclaration;
    }
    using format::KeyDef;
    // kIndexNoComponents marks an index key declared without components.
    k.attributes = static_cast<std::uint8_t>(
        (d.duplicates ? KeyDef::kDuplicates : 0) | (d.optional ? KeyDef::kOptional : 0) |
        (d.no_case ? KeyDef::kNoCase : 0) | (d.carried ? KeyDef::kCarried : 0) |
        (d.primary ? KeyDef::kPrimary : 0) | (d.index ? KeyDef::kIndex : 0) |
        (d.index && d.components.empty() ? KeyDef::kIndexNoComponents : 0));
    // Components name fields by 1-based position, and the sign gives the direction: -3 is field
    // index 2 with direction 1, and 3 is field index 2 with direction 0. Zero, an unknown field or
    // an array field is refused.
    for (int c : d.components) {
      if (c == 0) return kErrBadFieldType;
      const std::uint32_t field = static_cast<std::uint32_t>(c > 0 ? c - 1 : -c - 1);
      if (field >= out->fields.size() || out->fields[field].element_count >= 2)
        return kErrBadFieldType;
      k.components.push_back({field, static_cast<std::uint8_t>(c < 0 ? 1 : 0)});
    }
    out->keys.push_back(std::move(k));
  }
  if (result != kOk) return result;
  // The size check runs only when every key passed the earlier checks, and it sums in 64 bits.
  for (std::size_t i = 0; i < out->keys.size(); ++i) {
    std::uint64_t total = 0;
    for (const KeyComponentDesc& c : out->keys[i].components) total += out->fields[c.field].size;
    if (total > format::kMaxKeyValueSize) {
      *error = DeclarationError{DefinitionItem::kKey, 100, "SIZE", static_cast<int>(i) + 1,
                                "Key components are more than a total of 7526 bytes long"};
      return kErrBadDeclaration;
    }
  }
  return kOk;
}

}  // namespace

// Fields stop the build only on 75 or 8. After a field declaration error the memos are still
// built, but the field result is the one returned. Keys run only when fields and memos passed, and
// out is replaced only on full success.
int BuildDescriptors(const FileObject& file, Descriptors* out, DeclarationError* error) {
  try {
    Descriptors d;
    d.attributes = static_cast<std::uint8_t>((file.names_required ? kAttrNamesRequired : 0) |
                                             (file.per_thread ? kAttrPerThread : 0) |
                                             (file.oem ? kAttrOem : 0));
    int r = BuildFields(file, &d, error);
    if (r == kErrBadFieldType || r == kErrNoMemory) return r;
    int m = BuildMemos(file, &d, error);
    if (r == kOk) r = m;
    if (r != kOk) return r;
    r = BuildKeys(file, &d, error);
    if (r != kOk) return r;
    *out = std::move(d);
    return kOk;
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
}

// Narrows counts and sizes to 16 bits; after a successful build record_length is at most
// kMaxTotal. Pictures are kept only for string types, and the version is 2 when a blob exists,
// else 1.
format::TableDefinition ToDefinition(const Descriptors& d) {
  format::TableDefinition def;
  def.record_length = static_cast<std::uint16_t>(d.record_length);
  for (const FieldDesc& f : d.fields) {
    format::FieldDef fd;
    fd.type = f.type;
    fd.offset = static_cast<std::uint16_t>(f.offset);
    fd.name = f.name;
    fd.element_count = static_cast<std::uint16_t>(f.element_count);
    fd.size = static_cast<std::uint16_t>(f.size);
    fd.overlay = f.overlay ? 1 : 0;
    fd.ordinal = static_cast<std::uint16_t>(f.ordinal);
    fd.places = f.places;
    fd.decimal_size = f.decimal_size;
    fd.element_size = static_cast<std::uint16_t>(f.element_size);
    if (format::IsStringType(f.type)) fd.picture = f.picture;
    def.fields.push_back(std::move(fd));
  }
  for (const MemoDesc& m : d.memos) {
    format::MemoDef md;
    md.name = m.name;
    md.label = m.label;
    md.max_size = static_cast<std::uint16_t>(m.max_size);
    md.flags = m.flags;
    def.memos.push_back(std::move(md));
  }
  for (const KeyDesc& k : d.keys) {
    format::KeyDef kd;
    kd.name = k.name;
    kd.label = k.label;
    kd.attributes = k.attributes;
    for (const KeyComponentDesc& c : k.components)
      kd.components.push_back({static_cast<std::uint16_t>(c.field), c.direction});
    def.keys.push_back(std::move(kd));
  }
  def.version = def.HasBlob() ? 2 : 1;
  return def;
}

Descriptors FromDefinition(const format::TableDefinition& def, std::uint8_t attributes) {
  Descriptors d;
  d.attributes = attributes;
  d.record_length = def.record_length;
  // Overlaid fields name the earlier field at their offset, found as the
  // builder would: the latest earlier field starting at the same offset.
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    const format::FieldDef& s = def.fields[i];
    FieldDesc f;
    f.type = s.type;
    f.offset = s.offset;
    f.name = s.name.value_or("");
    f.label = f.name;  // the stream keeps one name; it serves as the label
    f.name_from_label = true;
    f.element_count = s.element_count;
    f.size = s.size;
    f.overlay = s.overlay != 0;
    f.ordinal = static_cast<std::uint32_t>(i);
    f.places = s.places;
    f.decimal_size = s.decimal_size;
    f.element_size = s.element_size;
    f.picture = s.picture.value_or("");
    // Links the overlay to the first earlier field at the same offset that is not itself an
    // overlay. If none is found, overlays stays 0.
    if (f.overlay)
      for (std::size_t j = 0; j < i; ++j)
        if (def.fields[j].offset == s.offset && def.fields[j].overlay == 0) {
          f.overlays = static_cast<std::uint32_t>(j) + 1;
          break;
        }
    d.fields.push_back(std::move(f));
  }
  // Group member counts are not stored: a group's direct members are the
  // following fields that lie inside its bytes, nested groups counted once.
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    if (d.fields[i].type != format::kTypeGroup) continue;
    // Example: group G at offset 0 with size 10 holds a (0, 4) and group H (4, 6), where H holds b
    // (4, 2) and c (6, 4), and d follows at 10. G counts a and H, skips b and c inside H, and
    // stops at d, so it has 2 members.
    const std::uint64_t end = static_cast<std::uint64_t>(d.fields[i].offset) + d.fields[i].size;
    std::uint32_t members = 0;
    std::size_t j = i + 1;
    while (j < d.fields.size() && d.fields[j].offset < end) {
      ++members;
      std::uint64_t inner_end = static_cast<std::uint64_t>(d.fields[j].offset) + d.fields[j].size;
      ++j;
      if (d.fields[j - 1].type == format::kTypeGroup)
        while (j < d.fields.size() && d.fields[j].offset < inner_end) ++j;
    }
    d.fields[i].member_count = members;
  }
  for (std::size_t i = 0; i < def.memos.size(); ++i) {
    MemoDesc m;
    m.name = def.memos[i].name.value_or("");
    m.label = def.memos[i].label.value_or("");
    m.max_size = def.memos[i].max_size;
    m.flags = def.memos[i].flags;
    m.position = static_cast<std::uint32_t>(i) + 1;
    d.memos.push_back(std::move(m));
  }
  for (std::size_t i = 0; i < def.keys.size(); ++i) {
    KeyDesc k;
    k.name = def.keys[i].name.value_or("");
    k.label = def.keys[i].label.value_or("");
    k.attributes = def.keys[i].attributes;
    k.number = static_cast<std::uint8_t>(i);
    // Any nonzero stored direction becomes 1.
    for (const auto& c : def.keys[i].components)
      k.components.push_back({c.field, static_cast<std::uint8_t>(c.direction ? 1 : 0)});
    d.keys.push_back(std::move(k));
  }
  return d;
}

// The text reads '<kind> <ordinal>: <word> (<code>)', for example 'Field 3: SIZE (4)' for a kind
// whose table entry is Field. A kind outside the table leaves the prefix empty.
void ReportDeclarationError(const DeclarationError& e, ErrorState* errors) {
  errors->declaration_kind = static_cast<int>(e.kind);
  errors->declaration_code = e.code;
  errors->declaration_word = e.word;
  errors->declaration_ordinal = e.ordinal;
  static const char* const kKinds[] = {"", "File", "Field", "Memo/Blob", "Key", "Key component"};
  const int kind = static_cast<int>(e.kind);
  std::string text = (kind >= 0 && kind <= 5) ? kKinds[kind] : "";
  text += " " + std::to_string(e.ordinal) + ": " + e.word + " (" + std::to_string(e.code) + ")";
  errors->file_error_code = text;
  errors->file_error_message = e.message.empty() ? "Invalid Record Declaration" : e.message;
}

// Maps type codes to their declaration keywords; any other code gives UNKNOWN.
std::string TypeName(std::uint8_t type) {
  switch (type) {
    case 1: return "BYTE";
    case 2: return "SHORT";
    case 3: return "USHORT";
    case 4: return "DATE";
    case 5: return "TIME";
    case 6: return "LONG";
    case 7: return "ULONG";
    case 8: return "SREAL";
    case 9: return "REAL";
    case 10: return "DECIMAL";
    case 11: return "PDECIMAL";
    case 18: return "STRING";
    case 19: return "CSTRING";
    case 20: return "PSTRING";
    case 21: return "MEMO";
    case 22: return "GROUP";
    case 24: return "BLOB";
    case 27: return "BSTRING";
    default: return "UNKNOWN";
  }
}

}  // namespace engine::read
