/*
 * Reports a sorted set's delivery as NEXTROW over the cached rows, in whole percent clipped to
 * 0..100; 3 of 8 rows gives 37.
 */
#include "report/sorted_set_step.h"

namespace report {

uint8_t SortedSetStep::GetPercentile(const platform::VarRef& /*value*/) {
  if (BS == nullptr) return 50;
  if (BS->CACHEQ == nullptr) return 0;
  const int64_t rows = BS->CACHEQ->Count();
  if (rows == 0) return 0;
  int64_t pct = static_cast<int64_t>(BS->NEXTROW) * 100 / rows;
  if (pct > 100) pct = 100;
  if (pct < 0) pct = 0;
  return static_cast<uint8_t>(pct);
}

}  // namespace report
