#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/values/var_ref.h"

namespace report {

// A sort pair: LEFT a field of a sort queue, RIGHT the record field it is
// filled from; NCS 1 upper-cases the copied value so the order ignores case.
struct OrderPair {
  platform::VarRef LEFT;
  platform::VarRef RIGHT;
  uint8_t NCS = 0;
};

// The sort pairs of a sorted set. LIST and KEYFIELDLIST refer to the same
// pair queue, which the object owns.
class OrderPairs {
 public:
  OrderPairs();
  OrderPairs(const OrderPairs&) = delete;
  OrderPairs& operator=(const OrderPairs&) = delete;

  void AddPair(const platform::VarRef& left, const platform::VarRef& right, uint8_t ncs);
  // LEFT = RIGHT for every pair, upper-cased where NCS is 1.
  void AssignRightToLeft();
  // Releases the pairs and their queue.
  void Kill();

  std::vector<OrderPair>* LIST = nullptr;
  std::vector<OrderPair>* KEYFIELDLIST = nullptr;

 private:
  std::unique_ptr<std::vector<OrderPair>> pairs_;
};

}  // namespace report
