/*
 * Answers and sets table properties as text, choosing by property code and index. A negative index
 * goes to the memo handlers, a positive one to a field (or, for the key-number code, a key), and
 * zero to the table itself. Flags come from Flag as "1" or an empty string, and numbers from Num
 * in decimal. GetKeyProperty serves key queries and also answers GetProperty's key-number code.
 * SetProperty writes TableState fields directly; codes it does not know are accepted and ignored.
 */
#include "engine/read/properties.h"

#include <cstdio>

#include "engine/read/codes.h"
#include "engine/read/memos.h"
#include "engine/read/operation_entry.h"

namespace engine::read {
namespace {

std::string Flag(bool b) { return b ? "1" : ""; }
std::string Num(std::int64_t n) { return std::to_string(n); }

// Returns an empty string for any code it does not know, so the caller still reports success with
// no text.
std::string FieldProperty(const FieldDesc& f, int property) {
  switch (property) {
    // Only type 22 reports its member_count; every other type reports 1.
    case 29458: return Num(f.type == 22 ? f.member_count : 1);
    // Gives external_name only when it differs from the label; otherwise the answer is empty.
    case 29462: return f.external_name != f.label ? f.external_name : std::string();
    case 29463: return f.label;
    case 29474: return (f.type == 10 || f.type == 11) ? Num(f.places) : std::string();
    // A count below 2 is reported as 0: element_count 1 gives "0", and element_count 5 gives "5".
    case 29475: return Num(f.element_count >= 2 ? f.element_count : 0);
    case 29476: return Num(f.overlays);
    case 29523: return f.picture;
    case 31745: return TypeName(f.type);
    case 31929:
      // For types 10 and 11 the value is derived as 2n-1 from decimal_size, so decimal_size 4
      // gives "7".
      if (f.type == 10 || f.type == 11) return Num(2 * static_cast<std::int64_t>(f.decimal_size) - 1);
      // Otherwise element_size is used when it is set. If not, the total size is split over the
      // elements, so size 40 with 4 elements gives "10"; with element_count 0, size itself is
      // given.
      return Num(f.element_size != 0 ? f.element_size : (f.element_count ? f.size / f.element_count : f.size));
    default: return {};
  }
}

}  // namespace

int GetKeyProperty(const TableState& t, int key, int property, std::int64_t component, std::string* out) {
  out->clear();
  // An out-of-range key number returns this error with out left empty.
  if (key < 0 || static_cast<std::size_t>(key) >= t.desc.keys.size()) return kErrBadIndexString;
  const KeyDesc& k = t.desc.keys[key];
  // The component is 1-based; outside 1..components.size() the component queries leave out empty
  // and still return kOk.
  const bool has_component = component >= 1 && static_cast<std::size_t>(component) <= k.components.size();
  using format::KeyDef;
  switch (property) {
    case 29462: *out = k.name; break;
    case 29463: *out = k.label; break;
    case 29466: *out = Num(static_cast<std::int64_t>(k.components.size())); break;
    // Set when either the duplicates bit or the index bit is present.
    case 29467: *out = Flag(k.attributes & (KeyDef::kDuplicates | KeyDef::kIndex)); break;
    case 29468: *out = Flag(k.attributes & KeyDef::kOptional); break;
    case 29469: *out = Flag(k.attributes & KeyDef::kNoCase); break;
    case 29470: *out = Flag(k.attributes & KeyDef::kPrimary); break;
    // Field numbers are stored 0-based and reported 1-based.
    case 29471: if (has_component) *out = Num(k.components[component - 1].field + 1); break;
    // "1" when the component's direction is 0.
    case 29472: if (has_component) *out = Flag(k.components[component - 1].direction == 0); break;
    case 31745: *out = (k.attributes & KeyDef::kIndex) ? "INDEX" : "KEY"; break;
    // Reported 1-based: key 0 gives "1".
    case 31851: *out = Num(key + 1); break;
    default: break;
  }
  return kOk;
}

int GetProperty(TableState& t, FileObject& file, int property, std::int64_t index, std::string* out) {
  out->clear();
  // A negative index names memo -index, so -2 goes to memo 2.
  if (index < 0) return MemoGetProperty(t, &file, static_cast<int>(-index), property, out);
  // These two take an operation or type code as their index.
  if (property == 29512) {
    *out = Flag(OperationSupported(static_cast<int>(index)));
    return kOk;
  }
  if (property == 29513) {
    *out = Flag(FieldTypeSupported(static_cast<int>(index)));
    return kOk;
  }
  // The 1-based index becomes GetKeyProperty's 0-based key number; an invalid key returns that
  // function's error.
  if (property == 31851) return GetKeyProperty(t, static_cast<int>(index) - 1, property, 0, out);
  if (index > 0) {
    // A field position past the last field returns kOk with out empty.
    if (static_cast<std::size_t>(index) > t.desc.fields.size()) return kOk;
    *out = FieldProperty(t.desc.fields[index - 1], property);
    return kOk;
  }
  const Descriptors& d = t.desc;
  std::size_t blobs = 0;
  // Memos are counted in two groups, blobs and the rest; codes 29456 and 29457 report these
  // groups.
  for (const MemoDesc& m : d.memos) blobs += m.IsBlob() ? 1 : 0;
  switch (property) {
    case kPropertyFullBuild: *out = Flag(t.op_flags & kFlagFullBuild); break;
    // Reported 1-based, and only while a search exists with a non-negative key.
    case 29440: if (t.has_search && t.seq_key >= 0) *out = Num(t.seq_key + 1); break;
    case 29443: *out = t.trace_file; break;
    case 29453: *out = "RAVELOCK"; break;
    case 29455: *out = Num(static_cast<std::int64_t>(d.keys.size())); break;
    case 29456: *out = Num(static_cast<std::int64_t>(blobs)); break;
    case 29457: *out = Num(static_cast<std::int64_t>(d.memos.size() - blobs)); break;
    case 29458: *out = Num(static_cast<std::int64_t>(d.fields.size())); break;
    case 29459: *out = Flag(d.attributes & 0x01); break;
    case 29460: *out = t.options; break;
    case 29461: *out = t.owner; break;
    case 29462: *out = t.full_name; break;
    case 29463: *out = t.chosen_table_name; break;
    // While the table is open, its live oem setting is reported instead of the descriptor's
    // attribute bit.
    case 29464: *out = Flag(t.IsOpen() ? t.oem : (d.attributes & kAttrOem) != 0); break;
    case 29465: *out = Flag(d.attributes & 0x04); break;
    case 29481: *out = Num(t.trace_setting_a); break;
    case 29518: *out = Num(t.trace_setting_b); break;
    case 29511: if (t.file) *out = Num(static_cast<std::int64_t>(t.file->FileSize())); break;
    // Three decimals joined by colons: the record buffer's address, the record length, and the
    // FileObject's address.
    case 29515:
      *out = Num(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(file.record.data()))) + ":" +
             Num(d.record_length) + ":" + Num(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(&file)));
      break;
    case 31893: *out = Flag(d.attributes & kAttrPerThread); break;
    case 31942: *out = Flag(d.attributes & kAttrNamesRequired); break;
    default: break;
  }
  return kOk;
}

int SetProperty(TableState& t, FileObject& file, int property, std::int64_t index, const std::string& value) {
  if (index < 0) return MemoSetProperty(t, static_cast<int>(-index), property, value);
  // on is false for an empty value and for "0", and true for any other text.
  const bool on = !value.empty() && value != "0";
  switch (property) {
    case 29453: return kErrUnsupported;
    // Any non-empty value sets FULLBUILD ("0" included); empty clears it.
    case kPropertyFullBuild:
      if (value.empty()) t.op_flags &= ~kFlagFullBuild;
      else t.op_flags |= kFlagFullBuild;
      return kOk;
    case 29443: t.trace_file = value; return kOk;
    case 29442:
      // Appends value as one line. With no trace file set, or when the file cannot be opened,
      // nothing is written and kOk is still returned.
      if (!t.trace_file.empty()) {
        if (std::FILE* f = std::fopen(t.trace_file.c_str(), "a")) {
          std::fprintf(f, "%s\n", value.c_str());
          std::fclose(f);
        }
      }
      return kOk;
    case 29459:
      // Only bit 0x01 of the attributes changes.
      t.desc.attributes = static_cast<std::uint8_t>(on ? (t.desc.attributes | 0x01) : (t.desc.attributes & ~0x01));
      return kOk;
    // The *_set flags mark that the value was given explicitly, even when it is empty.
    case 29460: t.options = value; t.options_set = true; return kOk;
    case 29461: t.owner = value; t.owner_set = true; return kOk;
    case 29462: t.full_name = value; t.name_set = true; return kOk;
    case 29464:
      t.desc.attributes = static_cast<std::uint8_t>(on ? (t.desc.attributes | kAttrOem) : (t.desc.attributes & ~kAttrOem));
      // Keeps the live oem setting of an open table in step with the attribute.
      if (t.IsOpen()) t.oem = on;
      return kOk;
    // atoi yields 0 for text that is not numeric.
    case 29481: t.trace_setting_a = std::atoi(value.c_str()); return kOk;
    case 29518: t.trace_setting_b = std::atoi(value.c_str()); return kOk;
    default: return kOk;
  }
}

}  // namespace engine::read
