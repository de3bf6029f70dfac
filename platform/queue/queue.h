#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/queue/order_text.h"
#include "platform/queue/record_layout.h"
#include "platform/values/var_ref.h"

namespace platform {

// Result codes of queue operations (the platform's error numbers).
constexpr int kQueueOk = 0;
constexpr int kQueueEntryNotFound = 30;  // position outside 1..Count()
constexpr int kQueueBadOrder = 76;       // order text names no field / is malformed

// An in-memory queue of typed records, bound to a row buffer of the layout's
// record size. The program works on the row buffer through field references
// (Field) and moves whole rows between the buffer and the queue:
//   Append copies the buffer to a new last row, Get(n) copies row n into the
//   buffer, Put(n) overwrites row n with the buffer.
// Positions are 1-based; Count() rows are stored. The queue owns its rows;
// the buffer is either its own or the caller's (which must then outlive it;
// a null buffer gives the queue its own).
class Queue {
 public:
  explicit Queue(RecordLayout layout);
  Queue(RecordLayout layout, uint8_t* buffer);
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  const RecordLayout& Layout() const { return layout_; }
  uint8_t* Buffer() const { return buffer_; }

  // Reference to a field of the row buffer by index (0-based) or by name
  // (case-insensitive); an unbound VarRef when there is no such field.
  VarRef Field(int index) const;
  VarRef Field(std::string_view name) const;

  // Blanks strings and zeroes numbers of the row buffer.
  void ClearBuffer();

  int Count() const { return count_; }

  // Position of the row last appended, inserted, read or written; 0 when
  // none (after construction or Free).
  int Position() const { return position_; }

  int Append();
  int Get(int position);
  int Put(int position);
  int Delete(int position);
  // Removes every row; the buffer keeps its contents.
  void Free();

  // Inserts the buffer as a new row at its place in `order`, after any rows
  // that compare equal (so equal rows keep their order of insertion). The
  // queue is assumed to be in that order already (built by ordered inserts
  // or Sort). kQueueBadOrder leaves the queue unchanged.
  int InsertOrdered(std::string_view order);

  // Stable sort of all rows by `order`. kQueueBadOrder leaves it unchanged.
  int Sort(std::string_view order);

 private:
  // The parsed terms of `order`, or null when it is not valid. The last
  // order text is kept parsed: sorted sets insert every row by the same one.
  const std::vector<OrderTerm>* Terms(std::string_view order);

  RecordLayout layout_;
  std::vector<uint8_t> own_buffer_;
  uint8_t* buffer_;
  uint8_t* Row(int index) { return rows_.data() + static_cast<size_t>(index) * row_size_; }

  // The rows one after another, row_size_ bytes each: no allocation per row
  // once the queue has held as many rows before (Free keeps the capacity).
  size_t row_size_;
  std::vector<uint8_t> rows_;
  int count_ = 0;
  int position_ = 0;
  std::string order_text_;
  std::vector<OrderTerm> order_terms_;
  bool order_valid_ = false;
};

}  // namespace platform
