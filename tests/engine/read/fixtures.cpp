/*
 * Test fixtures that build CUSTOMER files and matching declarations for the read tests.
 * CustomerDefinition gives the stored layout: a 36-byte record with four fields, two keys and an
 * optional pair of memos. CustomerRecord encodes one record in that layout, and Declare copies a
 * stored definition into a FileObject's declared fields, memos and keys. MakeCustomerFile feeds
 * numbered records through a BulkBuilder and writes the image into a TempDir, which deletes its
 * directory when destroyed.
 */
#include "tests/engine/read/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/format/collation.h"

namespace engine::read::testing {

using format::Bytes;

// mkdtemp replaces the XXXXXX in templ in place with a unique name and creates the directory.
// Failure throws, so a TempDir never exists without a directory.
TempDir::TempDir() {
  char templ[] = "/tmp/engine_read_XXXXXX";
  if (::mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

// The error_code overload keeps the destructor from throwing; a directory that cannot be removed
// is left behind.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

format::TableDefinition CustomerDefinition(bool memos, bool binary_notes) {
  format::TableDefinition def;
  def.record_length = 36;
  // Sets each field's ordinal from its position and returns a pointer to the vector's last
  // element. That pointer is valid only until the next field call, so NAME and BALANCE are
  // finished before the next field is added.
  auto field = [&](std::uint8_t type, std::uint16_t offset, const char* name, std::uint16_t size) {
    format::FieldDef f;
    f.type = type;
    f.offset = offset;
    f.name = name;
    f.size = size;
    f.ordinal = static_cast<std::uint16_t>(def.fields.size());
    def.fields.push_back(f);
    return &def.fields.back();
  };
  // The record is 36 bytes: CUSTNO at 0 to 3, NAME at 4 to 23, BALANCE at 24 to 27, RATE at 28 to
  // 35.
  field(6, 0, "CUS:CUSTNO", 4);
  auto* name = field(18, 4, "CUS:NAME", 20);
  name->element_size = 20;
  name->picture = "@s20";
  auto* balance = field(10, 24, "CUS:BALANCE", 4);
  balance->places = 2;
  balance->decimal_size = 4;
  field(9, 28, "CUS:RATE", 8);
  format::KeyDef k0;
  k0.name = "";
  k0.label = "CUS:KEYCUSTNO";
  k0.attributes = format::KeyDef::kPrimary;
  // Field 0 with direction 0. Declare turns this into component 1.
  k0.components = {{0, 0}};
  format::KeyDef k1;
  k1.name = "";
  k1.label = "CUS:KEYNAME";
  k1.attributes = format::KeyDef::kDuplicates | format::KeyDef::kNoCase;
  k1.components = {{1, 0}};
  def.keys = {k0, k1};
  if (memos) {
    format::MemoDef notes;
    notes.name = "";
    notes.label = "CUS:NOTES";
    notes.max_size = 600;
    notes.flags = binary_notes ? format::MemoDef::kBinary : 0;
    format::MemoDef photo;
    photo.name = "";
    photo.label = "CUS:PHOTO";
    photo.max_size = 0;
    photo.flags = format::MemoDef::kBlob | format::MemoDef::kBinary;
    def.memos = {notes, photo};
  }
  return def;
}

// Worked example for balance "-3.50": negative, s becomes "3.50", dot is 1, and digits is "3" +
// "50" = "350", padded to "0000350". That gives byte 24 = 0xB0 and bytes 25 to 27 = 0x00, 0x03,
// 0x50. With no dot, "12" becomes "1200". Only the first two fractional digits are kept. The name
// is cut at 20 bytes and space-padded; custno and rate are copied in host byte order.
Bytes CustomerRecord(std::int32_t custno, const std::string& name, const std::string& balance, double rate) {
  Bytes r(36, 0);
  std::memcpy(r.data(), &custno, 4);
  std::memset(r.data() + 4, ' ', 20);
  std::memcpy(r.data() + 4, name.data(), std::min<std::size_t>(name.size(), 20));
  // DECIMAL(7,2): 4 bytes, sign nibble then 7 digits.
  std::string s = balance;
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  const std::size_t dot = s.find('.');
  std::string digits = s.substr(0, dot) + (dot == std::string::npos ? "00" : (s.substr(dot + 1) + "00").substr(0, 2));
  digits.insert(0, 7 - digits.size(), '0');
  r[24] = static_cast<std::uint8_t>((negative ? 0xB0 : 0) | (digits[0] - '0'));
  for (int i = 1; i < 4; ++i)
    r[24 + i] = static_cast<std::uint8_t>(((digits[2 * i - 1] - '0') << 4) | (digits[2 * i] - '0'));
  std::memcpy(r.data() + 28, &rate, 8);
  return r;
}

// Replaces the FileObject's fields, memos and keys with ones built from def. Absent names become
// empty labels. Dimensions are set only when element_count is above 1, and element_size is size
// divided by element_count unless the count is 0. The record buffer is resized to record_length
// and zeroed.
void Declare(const format::TableDefinition& def, FileObject* file) {
  file->fields.clear();
  for (const auto& f : def.fields) {
    FieldDecl d;
    d.type = f.type;
    d.offset = f.offset;
    d.label = f.name.value_or("");
    if (f.element_count > 1) d.dimensions = {f.element_count};
    d.element_size = f.element_count ? f.size / f.element_count : f.size;
    d.places = f.places;
    d.picture = f.picture.value_or("");
    file->fields.push_back(d);
  }
  file->memos.clear();
  for (const auto& m : def.memos) {
    MemoDecl d;
    d.label = m.label.value_or("");
    d.external_name = m.name.value_or("");
    d.size = m.max_size;
    d.binary = m.IsBinary();
    d.blob = m.IsBlob();
    file->memos.push_back(d);
  }
  file->keys.clear();
  for (const auto& k : def.keys) {
    KeyDecl d;
    d.label = k.label.value_or("");
    d.external_name = k.name.value_or("");
    d.duplicates = k.attributes & format::KeyDef::kDuplicates;
    d.optional = k.attributes & format::KeyDef::kOptional;
    d.no_case = k.attributes & format::KeyDef::kNoCase;
    d.carried = k.attributes & format::KeyDef::kCarried;
    d.primary = k.attributes & format::KeyDef::kPrimary;
    d.index = k.attributes & format::KeyDef::kIndex;
    // Adding 1 lets field 0 carry a sign: field 0 ascending becomes 1, descending becomes -1.
    for (const auto& c : k.components) d.components.push_back(c.direction ? -(c.field + 1) : c.field + 1);
    file->keys.push_back(d);
  }
  file->record.assign(def.record_length, 0);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  // trunc replaces any earlier contents, so Try can reuse one path for every case.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Returns the whole file as bytes. A file that cannot be opened gives an empty result.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Record i (from 1) gets custno 10*i, name "NAME" followed by count - i, balance i/100 shown with
// two decimals and negative for odd i, and rate i + 0.25. For example, i = 7 gives "-0.07" and i =
// 150 gives "1.50". Names therefore run opposite to custno. With memos, each record gets a text
// note and a blob of i % 3 bytes of 0xAB, which may be empty.
CustomerFile MakeCustomerFile(const TempDir& dir, const std::string& name, int count, format::BulkOptions options,
                              bool memos) {
  format::BulkBuilder b(options);
  std::uint32_t t = 0;
  if (!format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(memos), false, format::DefaultCollation(), &t)))
    throw std::runtime_error("AddTable");
  CustomerFile out;
  for (int i = 1; i <= count; ++i) {
    char balance[32];
    std::snprintf(balance, sizeof balance, "%s%d.%02d", i % 2 ? "-" : "", i / 100, i % 100);
    std::uint32_t rec = 0;
    std::vector<Bytes> memo_values;
    if (memos) {
      std::string note = "note " + std::to_string(i);
      memo_values = {Bytes(note.begin(), note.end()), Bytes(static_cast<std::size_t>(i % 3), 0xAB)};
    }
    if (!format::Ok(b.AddRecord(t, CustomerRecord(10 * i, "NAME" + std::to_string(count - i), balance, i + 0.25),
                                memo_values, &rec)))
      throw std::runtime_error("AddRecord");
    // Record numbers are kept in insertion order, so record_numbers[i - 1] belongs to custno 10*i.
    out.record_numbers.push_back(rec);
  }
  Bytes image;
  if (!format::Ok(b.Finish(&image))) throw std::runtime_error("Finish");
  out.path = dir.File(name);
  WriteFile(out.path, image);
  return out;
}

}  // namespace engine::read::testing
