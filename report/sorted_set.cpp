#include "report/sorted_set.h"

#include "platform/values/text.h"

namespace report {

SortedSet::~SortedSet() { Kill(); }

void SortedSet::Init(std::string_view order, platform::Queue* cache_queue, platform::Queue* sort_queue) {
  FieldPairs::Init();
  CACHEQ = cache_queue;
  SORTQ = sort_queue;
  ORDER = std::string(platform::Clip(order));
  ORDERPAIRS = std::make_unique<OrderPairs>();
  NEXTROW = 0;
}

void SortedSet::AddOrderPair(const platform::VarRef& sort_field, const platform::VarRef& record_field,
                             uint8_t upper_case) {
  if (ORDERPAIRS) ORDERPAIRS->AddPair(sort_field, record_field, upper_case);
}

void SortedSet::Reset() {
  if (CACHEQ) CACHEQ->Free();
  if (SORTQ) SORTQ->Free();
  NEXTROW = 0;
}

int SortedSet::Add() {
  if (CACHEQ == nullptr || SORTQ == nullptr) return platform::kQueueEntryNotFound;
  CACHEQ->ClearBuffer();
  SORTQ->ClearBuffer();
  AssignRightToLeft();
  CACHEQ->Append();
  if (ORDERPAIRS) ORDERPAIRS->AssignRightToLeft();
  SORTQ->Field(0).SetReal(CACHEQ->Count());
  const int rc = SORTQ->InsertOrdered(ORDER);
  // A row sorted in among the delivered ones is not delivered, and the
  // delivered rows move down one place: keep NEXTROW on the last delivered
  // row, so that none of them is delivered a second time.
  if (rc == platform::kQueueOk && SORTQ->Position() <= NEXTROW) ++NEXTROW;
  return rc;
}

uint8_t SortedSet::Next() {
  if (CACHEQ == nullptr || SORTQ == nullptr) return 5;
  while (NEXTROW < SORTQ->Count()) {
    ++NEXTROW;
    if (SORTQ->Get(NEXTROW) != platform::kQueueOk) continue;
    const double position = SORTQ->Field(0).GetReal();
    // A sort row always points at an existing cache row unless someone else
    // changed the queues; such a row is skipped rather than delivered stale.
    if (CACHEQ->Get(static_cast<int>(position)) != platform::kQueueOk) continue;
    AssignLeftToRight();
    return 0;
  }
  return 5;
}

void SortedSet::Kill() {
  ORDER.clear();
  if (ORDERPAIRS) {
    ORDERPAIRS->Kill();
    ORDERPAIRS.reset();
  }
  FieldPairs::Kill();
}

}  // namespace report
