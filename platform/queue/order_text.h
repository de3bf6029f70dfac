#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/queue/record_layout.h"

namespace platform {

// Order texts: comma-separated field names, each optionally preceded by "+"
// (ascending, the default) or "-" (descending), e.g. "+PROD:Description,
// -ITEM:LINENO". Blanks around names and signs are ignored; names match the
// layout's field names without regard to case.
struct OrderTerm {
  int field = 0;           // index in the layout
  bool descending = false;
};

// kQueueOk (0) with the terms, or kQueueBadOrder when the text is empty, has
// an empty name, or names something that is not a field of the layout.
int ParseOrderText(std::string_view order, const RecordLayout& layout, std::vector<OrderTerm>& terms);

// Compares two record images term by term: numbers numerically, strings by
// their clipped bytes (case-sensitive; upper-case the values first for a
// case-insensitive order). <0, 0, >0.
int CompareRecords(const RecordLayout& layout, const std::vector<OrderTerm>& terms, const uint8_t* a,
                   const uint8_t* b);

}  // namespace platform
