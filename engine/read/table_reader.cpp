/*
 * Implements each reader call by filling OperationArgs and passing the file object to RunOperation
 * with the writing half given at construction. Each call returns the error number that the
 * operation leaves in file_.errors, not a value of its own. Field reads and writes work directly
 * on file_.record, located through the descriptors of the table state. Key lookups depend on that
 * buffer, so SetField must run before the fetch. ListTables works without any reader: it opens the
 * physical file itself under the engine lock.
 */
#include "engine/read/table_reader.h"

#include <cmath>
#include <cstring>

#include "engine/format/key_encoding.h"
#include "engine/read/codes.h"
#include "engine/read/engine_lock.h"
#include "engine/read/operation_entry.h"
#include "engine/read/physical_files.h"
#include "engine/read/table_names.h"
#include "engine/read/table_open.h"
#include "engine/read/table_state.h"

namespace engine::read {
namespace {


// Packs a decimal text ("-3.5") into `size` bytes with `places` decimals.
bool PackDecimal(const std::string& text, std::size_t size, int places, std::uint8_t* out) {
  std::string s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  const std::size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (fraction.size() > static_cast<std::size_t>(places)) fraction.resize(places);
  while (fraction.size() < static_cast<std::size_t>(places)) fraction += '0';
  std::string digits = whole + fraction;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  // The first byte holds only one digit (its high nibble carries the sign), so size bytes hold
  // 2*size-1 digits; leading zeros are dropped before the text is rejected as too long.
  const std::size_t capacity = 2 * size - 1;
  while (digits.size() > capacity && digits[0] == '0') digits.erase(0, 1);
  if (digits.size() > capacity) return false;
  digits.insert(0, capacity - digits.size(), '0');
  std::memset(out, 0, size);
  out[0] = static_cast<std::uint8_t>((negative ? 0xB0 : 0) | (digits[0] - '0'));
  for (std::size_t i = 1; i < size; ++i)
    out[i] = static_cast<std::uint8_t>(((digits[2 * i - 1] - '0') << 4) | (digits[2 * i] - '0'));
  return true;
}

}  // namespace

TableReader::~TableReader() {
  // Only a reader whose file object still has a table state runs DESTROY, so a reader that never
  // opened does no engine work.
  if (file_.state) Run(kOpDestroy, file_);
}

int TableReader::Open(const std::string& name, const std::string& password, const std::string& options, int mode) {
  // Reopening first closes the table already open, so one reader never holds two tables.
  if (is_open()) Close();
  file_.declared_name = name;
  file_.owner = password;
  file_.driver_string = options;
  OperationArgs args;
  args.number = mode;
  Run(kOpOpen, file_, args);
  return file_.errors.error;
}

void TableReader::Close() {
  if (is_open()) Run(kOpClose, file_);
}

bool TableReader::is_open() const { return (file_.state_flags & kStateOpen) != 0; }

const Descriptors& TableReader::descriptors() const {
  static const Descriptors kNone;
  return file_.state ? file_.state->desc : kNone;
}

std::uint32_t TableReader::RecordCount() { return static_cast<std::uint32_t>(Run(kOpRecordsFile, file_)); }

int TableReader::Position(bool first) {
  OperationArgs args;
  args.key = order_;
  args.number = 0;
  // Order below zero positions at the start of the file in record order; otherwise it positions at
  // the start of key order_. After a successful positioning, one NEXT reads the first record or
  // one PREVIOUS reads the last.
  Run(order_ < 0 ? kOpSetFile : kOpSetKey, file_, args);
  if (file_.errors.error != kOk) return file_.errors.error;
  Run(first ? kOpNext : kOpPrevious, file_);
  return file_.errors.error;
}

int TableReader::First() { return Position(true); }
int TableReader::Last() { return Position(false); }

int TableReader::Next() {
  Run(kOpNext, file_);
  return file_.errors.error;
}

int TableReader::Previous() {
  Run(kOpPrevious, file_);
  return file_.errors.error;
}

int TableReader::GetByPointer(std::uint32_t record) {
  OperationArgs args;
  args.number = record;
  Run(kOpGetFilePtr, file_, args);
  return file_.errors.error;
}

int TableReader::GetByKey(int key, const std::vector<std::string>& values) {
  const Descriptors& d = descriptors();
  // A key index out of range, or a value that SetField cannot store, is reported with the same
  // bad-index error and nothing is fetched.
  if (key < 0 || static_cast<std::size_t>(key) >= d.keys.size()) return kErrBadIndexString;
  const KeyDesc& k = d.keys[key];
  // Only the first min(components, values) components are set. Components without a text keep
  // whatever the record buffer already holds, and extra texts are ignored.
  for (std::size_t i = 0; i < k.components.size() && i < values.size(); ++i)
    if (!SetField(k.components[i].field, values[i])) return kErrBadIndexString;
  OperationArgs args;
  args.key = key;
  Run(kOpGetFileKey, file_, args);
  return file_.errors.error;
}

std::uint32_t TableReader::record_number() { return static_cast<std::uint32_t>(Run(kOpPointerFile, file_)); }

// Names compare ignoring case by the file's collation once the table is open.
const format::CollationBlock& TableReader::Collation() const {
  // Before the table is open, and while no state exists, names compare by the default collation.
  return file_.state && file_.state->IsOpen() ? file_.state->collation : format::DefaultCollation();
}

int TableReader::FindField(const std::string& name) const {
  const Descriptors& d = descriptors();
  const format::CollationBlock& c = Collation();
  // The first field whose name or label matches wins.
  for (std::size_t i = 0; i < d.fields.size(); ++i)
    if (format::SameNameNoCase(c, d.fields[i].name, name) || format::SameNameNoCase(c, d.fields[i].label, name))
      return static_cast<int>(i);
  return -1;
}

int TableReader::FindKey(const std::string& name) const {
  const Descriptors& d = descriptors();
  const format::CollationBlock& c = Collation();
  for (std::size_t i = 0; i < d.keys.size(); ++i)
    if (format::SameNameNoCase(c, d.keys[i].name, name) || format::SameNameNoCase(c, d.keys[i].label, name))
      return static_cast<int>(i);
  return -1;
}

ValueText TableReader::Field(std::size_t index) const {
  const Descriptors& d = descriptors();
  if (index >= d.fields.size()) return {"", ValueKind::kNull};
  return FieldValue(d.fields[index], file_.record);
}

ValueText TableReader::Field(const std::string& name) const {
  const int i = FindField(name);
  return i < 0 ? ValueText{"", ValueKind::kNull} : Field(static_cast<std::size_t>(i));
}

bool TableReader::SetField(std::size_t index, const std::string& text) {
  const Descriptors& d = descriptors();
  if (index >= d.fields.size()) return false;
  const FieldDesc& f = d.fields[index];
  // Fields outside the record buffer and array fields are refused, so a single store never writes
  // past the buffer or into a neighbouring element.
  if (static_cast<std::uint64_t>(f.offset) + f.size > file_.record.size() || f.element_count > 1) return false;
  std::uint8_t* p = file_.record.data() + f.offset;
  auto store = [p](auto v) { std::memcpy(p, &v, sizeof v); };
  // std::sto* throws on text that is not a number or is out of range; the catch turns that into
  // false, leaving the buffer unchanged for numeric types.
  try {
    switch (f.type) {
      case format::kTypeByte: store(static_cast<std::uint8_t>(std::stoul(text))); return true;
      case format::kTypeShort: store(static_cast<std::int16_t>(std::stol(text))); return true;
      case format::kTypeUShort: store(static_cast<std::uint16_t>(std::stoul(text))); return true;
      case format::kTypeDate: case format::kTypeTime:
      case format::kTypeLong: store(static_cast<std::int32_t>(std::stol(text))); return true;
      case format::kTypeULong: store(static_cast<std::uint32_t>(std::stoul(text))); return true;
      case format::kTypeSReal: store(std::stof(text)); return true;
      case format::kTypeReal: store(std::stod(text)); return true;
      case format::kTypeDecimal:
      case format::kTypePDecimal: return PackDecimal(text, f.size, f.places, p);
      case format::kTypeString:
        // Fixed strings are blank-padded; CString keeps at least one trailing NUL; PString stores
        // its length in the first byte, capped at size-1 and at 255.
        std::memset(p, ' ', f.size);
        std::memcpy(p, text.data(), std::min<std::size_t>(text.size(), f.size));
        return true;
      case format::kTypeCString:
        std::memset(p, 0, f.size);
        std::memcpy(p, text.data(), std::min<std::size_t>(text.size(), f.size - 1));
        return true;
      case format::kTypePString: {
        std::memset(p, 0, f.size);
        const std::size_t n = std::min<std::size_t>(text.size(), std::min<std::size_t>(f.size - 1, 255));
        p[0] = static_cast<std::uint8_t>(n);
        std::memcpy(p + 1, text.data(), n);
        return true;
      }
      default: return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

format::Bytes TableReader::Memo(std::size_t index) {
  OperationArgs args;
  // The entry counts memos from 1, so the 0-based index is shifted here.
  args.index = static_cast<std::int64_t>(index) + 1;
  args.property = 31744;
  Run(kOpBlobGetProp, file_, args);
  // The memo contents arrive in args.result and are copied out as bytes.
  return format::Bytes(args.result.begin(), args.result.end());
}

std::int64_t TableReader::Run(int code, FileObject& file) {
  // Operations that need no arguments still get a fresh, default OperationArgs.
  OperationArgs args;
  return RunOperation(*side_, code, file, args);
}

std::int64_t TableReader::Run(int code, FileObject& file, OperationArgs& args) {
  return RunOperation(*side_, code, file, args);
}

int TableReader::ListTables(const WriteSide& side, const std::string& file, const std::string& password, std::vector<std::string>* names,
                            ErrorState* errors) {
  // The recursive engine lock is held for the whole listing, so the physical file cannot change
  // hands between validation and release.
  std::lock_guard<std::recursive_mutex> guard(EngineLock());
  names->clear();
  // Only the file part of a "path\!TABLE" name is used; a name that does not complete to a path
  // fails before any file is touched.
  const std::string path = CompleteFileName(SplitTableName(file).file);
  if (path.empty()) return kErrBadFileName;
  std::shared_ptr<PhysicalFile> physical;
  // The file is taken read-only without denying others, so listing works while other programs have
  // it open.
  int r = AcquirePhysicalFile(path, kAccessRead | kDenyNone, false, password, side, &physical);
  if (r != kOk) return r;
  try {
    r = physical->context->ValidateHeader();
    if (r == kOk) *names = ListTableNames(*physical->context);
  } catch (const format::CorruptionError& e) {
    if (errors != nullptr) {
      errors->file_error_code = std::to_string(static_cast<int>(e.code()));
      errors->file_error_message = "Possible data corruption in file";
      errors->file_name = path;
    }
    r = kErrFileSystem;
  }
  // The operation is ended and the file released after both a successful validation and a caught
  // corruption error.
  physical->context->EndOperation();
  ReleasePhysicalFile(&physical);
  if (errors != nullptr) errors->error = r;
  return r;
}

}  // namespace engine::read
