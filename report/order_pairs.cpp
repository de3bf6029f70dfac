/*
 * Holds a sorted set's sort pairs in one owned vector, reached through both LIST and KEYFIELDLIST;
 * after Kill, AddPair and AssignRightToLeft do nothing.
 */
#include "report/order_pairs.h"

namespace report {

OrderPairs::OrderPairs() : pairs_(std::make_unique<std::vector<OrderPair>>()) {
  LIST = pairs_.get();
  KEYFIELDLIST = pairs_.get();
}

void OrderPairs::AddPair(const platform::VarRef& left, const platform::VarRef& right, uint8_t ncs) {
  if (pairs_) pairs_->push_back(OrderPair{left, right, ncs});
}

void OrderPairs::AssignRightToLeft() {
  if (!pairs_) return;
  for (const OrderPair& p : *pairs_) {
    platform::CopyValue(p.LEFT, p.RIGHT);
    if (p.NCS == 1) p.LEFT.UpperCase();
  }
}

void OrderPairs::Kill() {
  pairs_.reset();
  LIST = nullptr;
  KEYFIELDLIST = nullptr;
}

}  // namespace report
