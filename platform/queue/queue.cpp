/*
 * Keeps fixed-size rows back to back in one byte vector and copies whole rows between them and a
 * single row buffer, which the program reads and fills through field references. Append, Get, Put
 * and Delete take 1-based positions and update Position(). InsertOrdered and Sort order rows by an
 * order text, and Terms caches the last parse of that text. InsertOrdered relies on the rows
 * already being in that order, as Sort or earlier ordered inserts leave them.
 */
#include "platform/queue/queue.h"

#include <algorithm>
#include <cstring>

#include "platform/queue/order_text.h"

namespace platform {

// own_buffer_ is declared before buffer_, so it is already sized when its data pointer is taken.
Queue::Queue(RecordLayout layout)
    : layout_(std::move(layout)), own_buffer_(layout_.RecordSize()), buffer_(own_buffer_.data()),
      row_size_(layout_.RecordSize()) {
  ClearBuffer();
}

// A caller's buffer is used as it stands and is not cleared; only a buffer the queue makes for
// itself is blanked.
Queue::Queue(RecordLayout layout, uint8_t* buffer)
    : layout_(std::move(layout)), buffer_(buffer), row_size_(layout_.RecordSize()) {
  if (buffer_ == nullptr) {
    own_buffer_.resize(layout_.RecordSize());
    buffer_ = own_buffer_.data();
    ClearBuffer();
  }
}

VarRef Queue::Field(int index) const {
  // Field(name) passes Find's -1 for an unknown name, and this check turns it into an unbound
  // reference.
  if (index < 0 || index >= layout_.FieldCount()) return VarRef();
  return layout_.RefAt(buffer_, index);
}

VarRef Queue::Field(std::string_view name) const { return Field(layout_.Find(name)); }

void Queue::ClearBuffer() { layout_.ClearRecord(buffer_); }

int Queue::Append() {
  rows_.insert(rows_.end(), buffer_, buffer_ + row_size_);
  ++count_;
  position_ = count_;
  return kQueueOk;
}

int Queue::Get(int position) {
  if (position < 1 || position > Count()) return kQueueEntryNotFound;
  // Skipped for a zero-size layout, where the row data pointer may be null.
  if (row_size_ > 0) std::memcpy(buffer_, Row(position - 1), row_size_);
  position_ = position;
  return kQueueOk;
}

int Queue::Put(int position) {
  if (position < 1 || position > Count()) return kQueueEntryNotFound;
  if (row_size_ > 0) std::memmove(Row(position - 1), buffer_, row_size_);
  position_ = position;
  return kQueueOk;
}

int Queue::Delete(int position) {
  if (position < 1 || position > Count()) return kQueueEntryNotFound;
  const auto at = rows_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(position - 1) * row_size_);
  rows_.erase(at, at + static_cast<std::ptrdiff_t>(row_size_));
  --count_;
  // Later rows shift down one place, so no position still names the deleted row.
  position_ = 0;
  return kQueueOk;
}

void Queue::Free() {
  rows_.clear();
  count_ = 0;
  position_ = 0;
}

const std::vector<OrderTerm>* Queue::Terms(std::string_view order) {
  // A text that failed to parse is parsed again on every call, since order_valid_ stays false.
  if (!order_valid_ || order != order_text_) {
    order_text_ = std::string(order);
    order_valid_ = ParseOrderText(order, layout_, order_terms_) == kQueueOk;
  }
  return order_valid_ ? &order_terms_ : nullptr;
}

int Queue::InsertOrdered(std::string_view order) {
  const std::vector<OrderTerm>* parsed = Terms(order);
  if (parsed == nullptr) return kQueueBadOrder;
  const std::vector<OrderTerm>& terms = *parsed;
  // After the last row that does not compare greater: equal rows keep their
  // order of insertion.
  int low = 0, high = count_;
  // Upper-bound search. With keys 1,3,3,5 and a buffer key of 3, mid 2 compares equal so low
  // becomes 3, then mid 3 compares less so high becomes 3; the row goes in at index 3, position 4.
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (CompareRecords(layout_, terms, buffer_, Row(mid)) < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(low) * row_size_), buffer_,
               buffer_ + row_size_);
  ++count_;
  position_ = low + 1;
  return kQueueOk;
}

int Queue::Sort(std::string_view order) {
  const std::vector<OrderTerm>* parsed = Terms(order);
  if (parsed == nullptr) return kQueueBadOrder;
  const std::vector<OrderTerm>& terms = *parsed;
  // Row indexes are sorted instead of bytes, then the rows are copied into a new vector in that
  // order, because the rows are not separate objects std::stable_sort could move.
  std::vector<int> order_of(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i) order_of[static_cast<size_t>(i)] = i;
  std::stable_sort(order_of.begin(), order_of.end(), [&](int a, int b) {
    return CompareRecords(layout_, terms, Row(a), Row(b)) < 0;
  });
  std::vector<uint8_t> sorted(rows_.size());
  for (size_t i = 0; i < order_of.size(); ++i)
    if (row_size_ > 0) std::memcpy(sorted.data() + i * row_size_, Row(order_of[i]), row_size_);
  rows_.swap(sorted);
  position_ = 0;
  return kQueueOk;
}

}  // namespace platform
