#include "platform/files/memory_table.h"

#include <algorithm>
#include <cstring>

#include "engine/format/collation.h"
#include "platform/errors/error_texts.h"
#include "platform/values/text.h"

namespace platform {
namespace {

// A table without a file orders texts that ignore case as a new table's
// key would: by the platform's current collation.
int CompareNoCase(std::string_view a, std::string_view b) {
  auto bytes = [](std::string_view s) {
    return engine::format::ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  return engine::format::CompareCollated(engine::format::DefaultCollation(), false, true, bytes(a), bytes(b));
}

}  // namespace

MemoryTable::MemoryTable(std::string name, RecordLayout layout)
    : name_(std::move(name)), layout_(std::move(layout)), buffer_(layout_.RecordSize()) {
  ClearBuffer();
}

int MemoryTable::AddKey(std::string name, std::vector<KeyComponent> components) {
  Key key{std::move(name), {}};
  for (const KeyComponent& c : components) {
    const int field = layout_.Find(c.field);
    if (field < 0) return -1;
    key.components.push_back(Component{field, c.descending, c.no_case});
  }
  keys_.push_back(std::move(key));
  return static_cast<int>(keys_.size()) - 1;
}

void MemoryTable::AddRow() {
  rows_.push_back(buffer_);
  order_valid_ = false;
}

void MemoryTable::FailAfter(int reads, int error) {
  fail_after_ = reads;
  fail_error_ = error;
}

int MemoryTable::FindKey(std::string_view name) const {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (EqualNoCase(keys_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

bool MemoryTable::ValidKey(int key) const {
  return key >= 0 && key < static_cast<int>(keys_.size());
}

int MemoryTable::KeyComponentCount(int key) const {
  return ValidKey(key) ? static_cast<int>(keys_[static_cast<size_t>(key)].components.size()) : 0;
}

int MemoryTable::KeyComponentField(int key, int component) const {
  if (component < 0 || component >= KeyComponentCount(key)) return -1;
  return keys_[static_cast<size_t>(key)].components[static_cast<size_t>(component)].field;
}

bool MemoryTable::SameComponent(int key, int component, const VarRef& a, const VarRef& b) const {
  if (component >= 0 && component < KeyComponentCount(key) &&
      keys_[static_cast<size_t>(key)].components[static_cast<size_t>(component)].no_case &&
      !a.IsNumeric() && !b.IsNumeric()) {
    return CompareNoCase(a.GetText(), b.GetText()) == 0;
  }
  return CompareValues(a, b) == 0;
}

int MemoryTable::CompareComponent(const Key& key, size_t c, const uint8_t* a,
                                  const uint8_t* b) const {
  const Component& comp = key.components[c];
  const VarRef ra = layout_.RefAt(const_cast<uint8_t*>(a), comp.field);
  const VarRef rb = layout_.RefAt(const_cast<uint8_t*>(b), comp.field);
  int result;
  if (comp.no_case && !ra.IsNumeric()) {
    result = CompareNoCase(ra.GetText(), rb.GetText());
  } else {
    result = CompareValues(ra, rb);
  }
  return comp.descending ? -result : result;
}

int MemoryTable::ComparePrefix(const Key& key, int fixed, const uint8_t* row) const {
  for (size_t c = 0; c < static_cast<size_t>(fixed) && c < key.components.size(); ++c) {
    const int r = CompareComponent(key, c, row, buffer_.data());
    if (r != 0) return r;
  }
  return 0;
}

void MemoryTable::Order(int key) {
  if (order_valid_ && ordered_key_ == key) return;
  order_.resize(rows_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
  if (key != kRecordOrder) {
    const Key& k = keys_[static_cast<size_t>(key)];
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
      for (size_t c = 0; c < k.components.size(); ++c) {
        const int r = CompareComponent(k, c, rows_[static_cast<size_t>(a)].data(),
                                       rows_[static_cast<size_t>(b)].data());
        if (r != 0) return r < 0;
      }
      return false;
    });
  }
  ordered_key_ = key;
  order_valid_ = true;
}

int MemoryTable::SetPrefix(int key, int fixed) {
  if (key != kRecordOrder && !ValidKey(key)) return kErrInvalidIndexString;
  if (key == kRecordOrder && fixed != 0) return kErrInvalidIndexString;
  Order(key);
  cursor_ = 0;
  if (fixed == 0) return kErrNone;
  const Key& k = keys_[static_cast<size_t>(key)];
  // order_ is sorted by the key, so the rows below the prefix come first.
  const auto it = std::partition_point(order_.begin(), order_.end(), [&](int row) {
    return ComparePrefix(k, fixed, rows_[static_cast<size_t>(row)].data()) < 0;
  });
  cursor_ = static_cast<size_t>(it - order_.begin());
  return kErrNone;
}

int MemoryTable::SetPrefixEnd(int key, int fixed) {
  if (key != kRecordOrder && !ValidKey(key)) return kErrInvalidIndexString;
  if (key == kRecordOrder && fixed != 0) return kErrInvalidIndexString;
  Order(key);
  cursor_ = order_.size();
  if (fixed == 0) return kErrNone;
  const Key& k = keys_[static_cast<size_t>(key)];
  const auto it = std::partition_point(order_.begin(), order_.end(), [&](int row) {
    return ComparePrefix(k, fixed, rows_[static_cast<size_t>(row)].data()) <= 0;
  });
  cursor_ = static_cast<size_t>(it - order_.begin());
  return kErrNone;
}

// Counts a read; the error to fail it with, or 0.
int MemoryTable::Fault() {
  ++reads_;
  if (fail_after_ < 0) return kErrNone;
  if (fail_after_ == 0) return fail_error_;
  --fail_after_;
  return kErrNone;
}

// Copies in place: references into the buffer stay valid.
void MemoryTable::Load(int row) {
  const std::vector<uint8_t>& r = rows_[static_cast<size_t>(row)];
  std::copy(r.begin(), r.end(), buffer_.begin());
}

int MemoryTable::Next() {
  if (const int e = Fault()) return e;
  // Rows added since positioning are not in the order yet; reading goes on
  // in the order that was set.
  if (cursor_ >= order_.size()) return kErrRecordNotAvailable;
  Load(order_[cursor_]);
  ++cursor_;
  return kErrNone;
}

int MemoryTable::Previous() {
  if (const int e = Fault()) return e;
  if (cursor_ == 0 || cursor_ > order_.size()) return kErrRecordNotAvailable;
  --cursor_;
  Load(order_[cursor_]);
  return kErrNone;
}

int MemoryTable::Get(int key) {
  if (!ValidKey(key)) return kErrInvalidIndexString;
  if (const int e = Fault()) return e;
  const Key& k = keys_[static_cast<size_t>(key)];
  const int fixed = static_cast<int>(k.components.size());
  for (const std::vector<uint8_t>& row : rows_) {
    if (ComparePrefix(k, fixed, row.data()) == 0) {
      std::copy(row.begin(), row.end(), buffer_.begin());
      return kErrNone;
    }
  }
  return kErrRecordNotFound;
}

}  // namespace platform
