/*
 * Turns an order text into field indexes with directions and compares record images by them.
 * Parsing splits on commas, trims blanks, reads a leading sign and looks each name up in the
 * layout.
 */
#include "platform/queue/order_text.h"

#include "platform/queue/queue.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

int ParseOrderText(std::string_view order, const RecordLayout& layout, std::vector<OrderTerm>& terms) {
  terms.clear();
  // A text of only blanks or tabs is rejected before any splitting.
  if (Trim(order).empty()) return kQueueBadOrder;
  size_t start = 0;
  while (true) {
    size_t comma = order.find(',', start);
    std::string_view item = Trim(order.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                    : comma - start));
    OrderTerm term;
    if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
      term.descending = item[0] == '-';
      item = Trim(item.substr(1));
    }
    // Catches "A,,B", a trailing comma and a lone sign; terms is cleared on every failure, so no
    // partial list is returned.
    if (item.empty()) {
      terms.clear();
      return kQueueBadOrder;
    }
    term.field = layout.Find(item);
    if (term.field < 0) {
      terms.clear();
      return kQueueBadOrder;
    }
    terms.push_back(term);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return kQueueOk;
}

int CompareRecords(const RecordLayout& layout, const std::vector<OrderTerm>& terms, const uint8_t* a,
                   const uint8_t* b) {
  for (const OrderTerm& t : terms) {
    // CompareValues only reads through the references.
    VarRef x = layout.RefAt(const_cast<uint8_t*>(a), t.field);
    VarRef y = layout.RefAt(const_cast<uint8_t*>(b), t.field);
    int c = CompareValues(x, y);
    // E.g. "-ITEM:LINENO" with values 3 and 5: the negative result is negated to positive, so 5
    // sorts first.
    if (c != 0) return t.descending ? -c : c;
  }
  return 0;
}

}  // namespace platform
