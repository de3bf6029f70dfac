#include "platform/queue/queue.h"

#include <algorithm>
#include <cstring>

#include "platform/queue/order_text.h"

namespace platform {

Queue::Queue(RecordLayout layout)
    : layout_(std::move(layout)), own_buffer_(layout_.RecordSize()), buffer_(own_buffer_.data()) {
  ClearBuffer();
}

Queue::Queue(RecordLayout layout, uint8_t* buffer) : layout_(std::move(layout)), buffer_(buffer) {
  if (buffer_ == nullptr) {
    own_buffer_.resize(layout_.RecordSize());
    buffer_ = own_buffer_.data();
    ClearBuffer();
  }
}

VarRef Queue::Field(int index) const {
  if (index < 0 || index >= layout_.FieldCount()) return VarRef();
  return layout_.RefAt(buffer_, index);
}

VarRef Queue::Field(std::string_view name) const { return Field(layout_.Find(name)); }

void Queue::ClearBuffer() {
  for (int i = 0; i < layout_.FieldCount(); ++i) Field(i).Clear();
}

int Queue::Append() {
  rows_.emplace_back(buffer_, buffer_ + layout_.RecordSize());
  position_ = Count();
  return kQueueOk;
}

int Queue::Get(int position) {
  if (position < 1 || position > Count()) return kQueueEntryNotFound;
  const std::vector<uint8_t>& row = rows_[static_cast<size_t>(position - 1)];
  if (!row.empty()) std::memcpy(buffer_, row.data(), row.size());
  position_ = position;
  return kQueueOk;
}

int Queue::Put(int position) {
  if (position < 1 || position > Count()) return kQueueEntryNotFound;
  rows_[static_cast<size_t>(position - 1)].assign(buffer_, buffer_ + layout_.RecordSize());
  position_ = position;
  return kQueueOk;
}

int Queue::Delete(int position) {
  if (position < 1 || position > Count()) return kQueueEntryNotFound;
  rows_.erase(rows_.begin() + (position - 1));
  position_ = 0;
  return kQueueOk;
}

void Queue::Free() {
  rows_.clear();
  position_ = 0;
}

const std::vector<OrderTerm>* Queue::Terms(std::string_view order) {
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
  const uint8_t* row = buffer_;
  auto at = std::upper_bound(rows_.begin(), rows_.end(), row,
                             [&](const uint8_t* value, const std::vector<uint8_t>& element) {
                               return CompareRecords(layout_, terms, value, element.data()) < 0;
                             });
  at = rows_.emplace(at, buffer_, buffer_ + layout_.RecordSize());
  position_ = static_cast<int>(at - rows_.begin()) + 1;
  return kQueueOk;
}

int Queue::Sort(std::string_view order) {
  const std::vector<OrderTerm>* parsed = Terms(order);
  if (parsed == nullptr) return kQueueBadOrder;
  const std::vector<OrderTerm>& terms = *parsed;
  std::stable_sort(rows_.begin(), rows_.end(), [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return CompareRecords(layout_, terms, a.data(), b.data()) < 0;
  });
  position_ = 0;
  return kQueueOk;
}

}  // namespace platform
