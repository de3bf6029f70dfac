#include "app/demo_table_writer.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/read/codes.h"
#include "engine/entry/entry.h"
#include "platform/files/engine_source.h"

namespace app {
namespace er = engine::read;

namespace {

std::string ClippedUpper(const platform::VarRef& v) {
  std::string s = v.GetText();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Same group value, as the key compares it (the dictionary's keys ignore case).
bool SameComponent(const platform::VarRef& a, const platform::VarRef& b) {
  if (a.type == platform::ValueType::kString) return ClippedUpper(a) == ClippedUpper(b);
  return a.GetReal() == b.GetReal();
}

// The highest value of an integer field: where a search for the last record
// of a group starts.
bool SetHighest(const platform::VarRef& v) {
  switch (v.type) {
    case platform::ValueType::kByte: return v.SetReal(0xFF) == platform::kStoreOk;
    case platform::ValueType::kShort: return v.SetReal(std::numeric_limits<int16_t>::max()) == platform::kStoreOk;
    case platform::ValueType::kUshort: return v.SetReal(0xFFFF) == platform::kStoreOk;
    case platform::ValueType::kLong: return v.SetReal(std::numeric_limits<int32_t>::max()) == platform::kStoreOk;
    case platform::ValueType::kUlong: return v.SetReal(0xFFFFFFFFu) == platform::kStoreOk;
    default: return false;
  }
}

}  // namespace

DemoTableWriter::DemoTableWriter(TableId id, const std::string& data_dir) : id_(id) {
  const TableSpec& spec = OrderTable(id);
  platform::EngineSource::Declare(spec.layout, SourceKeys(spec), &file_);
  file_.declared_name = DeclaredName(data_dir, id);
  record_.assign(spec.layout.RecordSize(), 0);
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    if (spec.keys[k].auto_component > 0) {
      auto_key_ = static_cast<int>(k);
      auto_component_ = spec.keys[k].auto_component - 1;
      break;
    }
  }
  Clear();
}

DemoTableWriter::~DemoTableWriter() {
  // An unfinished table: what was not committed is dropped.
  if (in_transaction_) Run(er::kOpRollback);
  if (file_.state_flags & er::kStateOpen) engine::entry::Operation(er::kOpClose, file_);
}

int DemoTableWriter::Run(int code, int key, std::int64_t number) {
  er::OperationArgs args;
  args.key = key;
  args.number = number;
  engine::entry::Operation(code, file_, args);
  return file_.errors.error;
}

int DemoTableWriter::Create(int batch) {
  batch_ = batch < 1 ? 1 : batch;
  // A fresh file: CREATE keeps the rest of an existing file, and the same
  // seed is to give the same bytes.
  // Only a regular file is replaced; anything else at that name (a folder,
  // a device) is refused by CREATE and never removed.
  const std::string path = file_.declared_name + ".RVK";
  if (struct stat st {}; ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
  if (const int e = Run(er::kOpCreate)) return e;
  if (const int e = Run(er::kOpOpen, -1, er::kAccessReadWrite | er::kDenyWrite)) return e;
  if (const int e = Run(er::kOpLogout)) return e;
  in_transaction_ = true;
  return er::kOk;
}

platform::VarRef DemoTableWriter::Field(std::string_view name) {
  const platform::RecordLayout& layout = OrderTable(id_).layout;
  const int i = layout.Find(name);
  return i < 0 ? platform::VarRef{} : layout.RefAt(record_.data(), i);
}

bool DemoTableWriter::Set(std::string_view name, std::string_view text) {
  const platform::VarRef f = Field(name);
  return f.IsBound() && f.SetText(text) == platform::kStoreOk;
}

void DemoTableWriter::Clear() {
  const platform::RecordLayout& layout = OrderTable(id_).layout;
  for (int i = 0; i < layout.FieldCount(); ++i) layout.RefAt(record_.data(), i).Clear();
}

int DemoTableWriter::Number() {
  const TableSpec& spec = OrderTable(id_);
  const platform::RecordLayout& layout = spec.layout;
  const KeySpec& key = spec.keys[static_cast<size_t>(auto_key_)];
  const int auto_field = layout.Find(key.fields[static_cast<size_t>(auto_component_)]);
  const platform::VarRef mine = layout.RefAt(record_.data(), auto_field);
  if (mine.GetReal() != 0) return er::kOk;  // numbered by the caller

  // The last record at or below (group, highest) in key order; with no group
  // the search starts at the beginning and PREVIOUS wraps to the last record.
  std::memcpy(file_.record.data(), record_.data(), record_.size());
  int e = er::kOk;
  if (auto_component_ == 0) {
    e = Run(er::kOpSetKey, auto_key_);
  } else {
    for (size_t c = static_cast<size_t>(auto_component_); c < key.fields.size(); ++c)
      if (!SetHighest(layout.RefAt(file_.record.data(), layout.Find(key.fields[c])))) return er::kErrBadFieldType;
    e = Run(er::kOpSetKeyKey, auto_key_);
  }
  if (e != er::kOk) return e;
  e = Run(er::kOpPrevious);
  double last = 0;
  if (e == er::kOk) {
    bool same_group = true;
    for (int c = 0; c < auto_component_ && same_group; ++c) {
      const int f = layout.Find(key.fields[static_cast<size_t>(c)]);
      same_group = SameComponent(layout.RefAt(file_.record.data(), f), layout.RefAt(record_.data(), f));
    }
    if (same_group) last = layout.RefAt(file_.record.data(), auto_field).GetReal();
  } else if (e != er::kErrNotAvailable && e != er::kErrNotFound) {
    return e;
  }
  return mine.SetReal(last + 1) == platform::kStoreOk ? er::kOk : er::kErrBadFieldType;
}

int DemoTableWriter::Add() {
  if (auto_key_ >= 0)
    if (const int e = Number()) return e;
  std::memcpy(file_.record.data(), record_.data(), record_.size());
  if (const int e = Run(er::kOpAdd)) return e;
  ++records_;
  if (in_transaction_ && ++pending_ >= batch_) {
    // Bounds the pages held in memory: commit, and go on in a new transaction.
    in_transaction_ = false;
    pending_ = 0;
    if (const int e = Run(er::kOpCommit)) return e;
    if (const int e = Run(er::kOpLogout)) return e;
    in_transaction_ = true;
  }
  return er::kOk;
}

int DemoTableWriter::Finish() {
  if ((file_.state_flags & er::kStateOpen) == 0) return er::kErrNotOpen;
  int result = er::kOk;
  if (in_transaction_) {
    in_transaction_ = false;
    result = Run(er::kOpCommit);
  }
  const int closed = Run(er::kOpClose);
  return result != er::kOk ? result : closed;
}

}  // namespace app
