/*
 * Reads a declared table through the engine's operation entry. The constructor builds the engine
 * declaration from the record layout and keys. Positioning first fills the engine record from the
 * source's own buffer, with key components past the prefix set to their extremes; every operation
 * goes through Run, which counts it, may time it and adds the header and page work it caused;
 * successful reads copy the engine record back into the buffer. Operations on a closed table
 * return kErrFileNotOpen without reaching the engine.
 */
#include "platform/files/engine_source.h"

#include <ctime>
#include <cstring>
#include <limits>

#include "engine/format/key_encoding.h"
#include "engine/read/codes.h"
#include "engine/entry/entry.h"
#include "platform/errors/error_texts.h"
#include "platform/values/decimal.h"
#include "platform/values/text.h"

namespace platform {
namespace {

namespace er = engine::read;
namespace ef = engine::format;

// kNone, and any value not listed, maps to 0 rather than to an engine type code.
uint8_t EngineType(ValueType type) {
  switch (type) {
    case ValueType::kByte: return ef::kTypeByte;
    case ValueType::kShort: return ef::kTypeShort;
    case ValueType::kUshort: return ef::kTypeUShort;
    case ValueType::kLong: return ef::kTypeLong;
    case ValueType::kUlong: return ef::kTypeULong;
    case ValueType::kReal: return ef::kTypeReal;
    case ValueType::kString: return ef::kTypeString;
    case ValueType::kDecimal: return ef::kTypeDecimal;
    case ValueType::kNone: break;
  }
  return 0;
}

// memcpy writes the value's bytes without needing p to be aligned for T.
template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// CPU time of the calling thread only, so time spent blocked or waiting is not in the sampled
// totals.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

// Strings and decimals fill f.size bytes; the fixed-width types write their own size whatever
// f.size says.
void SetExtreme(const FieldDef& f, uint8_t* p, bool highest) {
  switch (f.type) {
    case ValueType::kByte: *p = highest ? 0xFF : 0; break;
    case ValueType::kShort:
      Store<int16_t>(p, highest ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int16_t>::min());
      break;
    case ValueType::kUshort: Store<uint16_t>(p, highest ? 0xFFFF : 0); break;
    case ValueType::kLong:
      Store<int32_t>(p, highest ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min());
      break;
    case ValueType::kUlong: Store<uint32_t>(p, highest ? 0xFFFFFFFFu : 0); break;
    case ValueType::kReal:
      Store<double>(p, highest ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity());
      break;
    case ValueType::kString: std::memset(p, highest ? 0xFF : 0, f.size); break;
    case ValueType::kDecimal:
      // All nines; the sign nibble makes it the most negative or positive.
      std::memset(p, 0x99, f.size);
      p[0] = highest ? 0x09 : 0xB9;
      break;
    case ValueType::kNone: break;
  }
}

EngineSource::EngineSource(std::string name, RecordLayout layout, std::vector<SourceKey> keys)
    : name_(std::move(name)), layout_(std::move(layout)), keys_(std::move(keys)),
      buffer_(layout_.RecordSize(), 0) {
  Declare(layout_, keys_, &file_);
  ClearBuffer();
}

EngineSource::~EngineSource() {
  // The engine is asked to destroy the file object only when its state is set.
  if (file_.state) engine::entry::Operation(er::kOpDestroy, file_);
}

void EngineSource::Declare(const RecordLayout& layout, const std::vector<SourceKey>& keys,
                           er::FileObject* file) {
  file->fields.clear();
  for (int i = 0; i < layout.FieldCount(); ++i) {
    const FieldDef& f = layout.Field(i);
    er::FieldDecl d;
    d.type = EngineType(f.type);
    d.offset = f.offset;
    d.label = f.name;
    d.element_size = f.size;
    d.places = f.places;
    // String fields get a picture naming their size: a 20-byte field gets "@s20".
    if (f.type == ValueType::kString) d.picture = "@s" + std::to_string(f.size);
    file->fields.push_back(std::move(d));
  }
  file->keys.clear();
  for (const SourceKey& k : keys) {
    er::KeyDecl d;
    d.label = k.name;
    d.duplicates = (k.attributes & kKeyDup) != 0;
    d.optional = (k.attributes & kKeyOpt) != 0;
    d.no_case = (k.attributes & kKeyNoCase) != 0;
    d.primary = (k.attributes & kKeyPrimary) != 0;
    // Layout indexes start at 0 but key components are stored from 1: field 0 becomes component 1.
    for (int field : k.fields) d.components.push_back(field + 1);
    file->keys.push_back(std::move(d));
  }
  // The engine record is zero-filled to the layout's record size, the same size as buffer_.
  file->record.assign(layout.RecordSize(), 0);
}

int EngineSource::Open() { return Open(open_mode_); }

int EngineSource::Open(int mode) {
  // The whole engine, not its reading half alone: a read of a shared file
  // must take its reader lock, or it could see another process's commit
  // half written.
  er::OperationArgs args;
  args.number = mode;
  engine::entry::Operation(er::kOpOpen, file_, args);
  return file_.errors.error;
}

void EngineSource::Close() {
  if (IsOpen()) engine::entry::Operation(er::kOpClose, file_);
}

SourceError EngineSource::LastError() const {
  // The file system code is passed on only with kErrFileSystemError (90); other errors carry an
  // empty string.
  return SourceError{file_.errors.error, file_.errors.file_name,
                     file_.errors.error == kErrFileSystemError ? file_.errors.file_error_code : std::string(), true};
}

bool EngineSource::IsOpen() const { return (file_.state_flags & er::kStateOpen) != 0; }

int EngineSource::Send(std::string_view command) {
  if (!IsOpen()) return kErrFileNotOpen;
  er::OperationArgs args;
  args.text = std::string(command);
  engine::entry::Operation(er::kOpSend, file_, args);
  return file_.errors.error;
}

int EngineSource::FindKey(std::string_view name) const {
  // Leading blanks are removed after Clip; the first key whose name compares equal wins, so
  // duplicate names resolve to the lower index.
  std::string_view wanted = Clip(name);
  while (!wanted.empty() && wanted.front() == ' ') wanted.remove_prefix(1);
  for (size_t i = 0; i < keys_.size(); ++i)
    if (engine::entry::CompareKeyText(file_, true, keys_[i].name, wanted) == 0) return static_cast<int>(i);
  return -1;
}

int EngineSource::KeyComponentCount(int key) const {
  return ValidKey(key) ? static_cast<int>(keys_[static_cast<size_t>(key)].fields.size()) : 0;
}

int EngineSource::KeyComponentField(int key, int component) const {
  // An invalid key has zero components, so every component of it gives -1.
  if (component < 0 || component >= KeyComponentCount(key)) return -1;
  return keys_[static_cast<size_t>(key)].fields[static_cast<size_t>(component)];
}

bool EngineSource::SameComponent(int key, int component, const VarRef& a, const VarRef& b) const {
  // Only string values of a NOCASE key use the engine's comparison; everything else falls back to
  // the base class rule.
  if (ValidKey(key) && (keys_[static_cast<size_t>(key)].attributes & kKeyNoCase) != 0 &&
      a.type == ValueType::kString && b.type == ValueType::kString) {
    // Folded and weighed by the file's collation, as the engine's key is:
    // a range ends exactly where the key's run of equal values ends.
    return engine::entry::CompareKeyText(file_, true, a.GetText(), b.GetText()) == 0;
  }
  return RecordSource::SameComponent(key, component, a, b);
}

void EngineSource::PrepareKey(int key, int fixed, bool highest) {
  // The copy takes the smaller of the two sizes, and fields running past the engine record are
  // skipped below, so neither buffer is overrun.
  std::memcpy(file_.record.data(), buffer_.data(), std::min(file_.record.size(), buffer_.size()));
  const SourceKey& k = keys_[static_cast<size_t>(key)];
  // Example: for key (customer, date, number) with fixed 1, customer keeps the buffer's value
  // while date and number go to their lowest, or with highest to their highest, so the engine
  // positions by the customer prefix from its low or high end.
  for (size_t c = static_cast<size_t>(fixed); c < k.fields.size(); ++c) {
    const FieldDef& f = layout_.Field(k.fields[c]);
    if (f.offset + f.size <= file_.record.size()) SetExtreme(f, file_.record.data() + f.offset, highest);
  }
}

void EngineSource::TakeRecord() {
  std::memcpy(buffer_.data(), file_.record.data(), std::min(file_.record.size(), buffer_.size()));
}

int EngineSource::Run(int code, int key) {
  if (!IsOpen()) return kErrFileNotOpen;
  // Counted before the engine runs, so an operation that fails inside the engine still counts;
  // those refused earlier do not.
  switch (code) {
    case er::kOpNext: ++operations_.next; break;
    case er::kOpPrevious: ++operations_.previous; break;
    case er::kOpGetFileKey: ++operations_.get; break;
    default: ++operations_.set; break;
  }
  er::OperationArgs args;
  args.key = key;
  // The file's statistics before and after: what this operation cost it.
  const engine::entry::FileStatistics before = engine::entry::Statistics(file_);
  // Total already includes this operation: with every set to 4, the 4th, 8th, 12th and later
  // multiples are timed.
  if (sample_every_ > 0 && operations_.Total() % sample_every_ == 0) {
    const double start = ThreadSeconds();
    engine::entry::Operation(code, file_, args);
    operations_.timed_seconds += ThreadSeconds() - start;
    ++operations_.timed;
  } else {
    engine::entry::Operation(code, file_, args);
  }
  const engine::entry::FileStatistics after = engine::entry::Statistics(file_);
  // A statistic lower after the operation adds 0 instead of wrapping the unsigned difference.
  auto cost = [](std::uint64_t a, std::uint64_t b) { return b >= a ? static_cast<long long>(b - a) : 0LL; };
  operations_.header_locks += cost(before.header_locks, after.header_locks);
  operations_.header_reads += cost(before.header_reads, after.header_reads);
  operations_.page_reads += cost(before.page_reads, after.page_reads);
  return file_.errors.error;
}

int EngineSource::SetPrefix(int key, int fixed) {
  // Record order has no key, so fixed is ignored and the file is set to its start.
  if (key == kRecordOrder) return Run(er::kOpSetFile);
  if (!ValidKey(key)) return kErrInvalidIndexString;
  // With no fixed components there is nothing to prepare, so the key is set without a record.
  if (fixed <= 0) return Run(er::kOpSetKey, key);
  // Checked before PrepareKey so a closed table's engine record is left untouched.
  if (!IsOpen()) return kErrFileNotOpen;
  PrepareKey(key, fixed, false);
  return Run(er::kOpSetKeyKey, key);
}

int EngineSource::SetPrefixEnd(int key, int fixed) {
  // Started at the beginning, PREVIOUS reads the last record.
  if (key == kRecordOrder) return Run(er::kOpSetFile);
  if (!ValidKey(key)) return kErrInvalidIndexString;
  if (fixed <= 0) return Run(er::kOpSetKey, key);
  if (!IsOpen()) return kErrFileNotOpen;
  PrepareKey(key, fixed, true);
  return Run(er::kOpSetKeyKey, key);
}

int EngineSource::Next() {
  const int e = Run(er::kOpNext);
  // On an error the buffer keeps its previous contents.
  if (e == kErrNone) TakeRecord();
  return e;
}

int EngineSource::Previous() {
  const int e = Run(er::kOpPrevious);
  if (e == kErrNone) TakeRecord();
  return e;
}

int EngineSource::Get(int key) {
  if (!ValidKey(key)) return kErrInvalidIndexString;
  if (!IsOpen()) return kErrFileNotOpen;
  // Every component is fixed, so PrepareKey sets no extremes and the engine looks up the buffer's
  // key values as they are.
  PrepareKey(key, KeyComponentCount(key), false);
  const int e = Run(er::kOpGetFileKey, key);
  if (e == kErrNone) TakeRecord();
  return e;
}

}  // namespace platform
