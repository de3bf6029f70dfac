#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/queue/field_pairs.h"
#include "platform/queue/queue.h"
#include "report/order_pairs.h"

namespace report {

// Re-orders the records of one level in memory. Every record added is copied
// through the row pairs (LIST: LEFT a cache-queue field, RIGHT its record
// field) into the cache queue, and through the sort pairs into the sort
// queue, whose first field (a LONG) holds the row's position in the cache
// queue; the sort queue is kept in the order of ORDER by ordered insert.
// Next then restores the rows into the record fields in that order.
//
// Both queues belong to the caller and must outlive the set.
class SortedSet : public platform::FieldPairs {
 public:
  SortedSet() = default;
  SortedSet(const SortedSet&) = delete;
  SortedSet& operator=(const SortedSet&) = delete;
  ~SortedSet() override;

  // Stores the queues and the order text (without trailing blanks), empties
  // the row pairs and creates the empty sort pairs.
  void Init(std::string_view order, platform::Queue* cache_queue, platform::Queue* sort_queue);
  // Appends a sort pair; upper_case 1 makes the order ignore case.
  void AddOrderPair(const platform::VarRef& sort_field, const platform::VarRef& record_field, uint8_t upper_case);
  // Empties both queues; NEXTROW = 0.
  void Reset();
  // Adds the current record. Returns the sort queue's ordered insert result:
  // on kQueueBadOrder (ORDER names no field of the sort queue) the row stays
  // in the cache queue but is not sorted in, so it is never delivered.
  // Rows added after delivery started are sorted in; one that lands among
  // the rows already delivered is not delivered, and no delivered row is
  // delivered again.
  int Add();
  // Restores the next row in sort order into the record fields: 0, or 5 when
  // every row has been delivered.
  uint8_t Next();
  // Releases the order text and both pair lists; the queues stay.
  void Kill();

  int32_t NEXTROW = 0;
  std::string ORDER;
  platform::Queue* CACHEQ = nullptr;
  platform::Queue* SORTQ = nullptr;
  std::unique_ptr<OrderPairs> ORDERPAIRS;
};

}  // namespace report
