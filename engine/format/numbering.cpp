#include "engine/format/numbering.h"

namespace engine::format {

InternalCode IssueNumber(std::uint32_t* last_number, std::uint32_t* issued) {
  // The stored counter is big-endian, so incrementing its bytes with carry
  // from offset 23 equals adding 1 to the numeric value. Above 0xFDFFFFFF
  // (a corrupt counter) the increment could only wrap or stay refused.
  if (*last_number >= kNumberLimit - 1) return InternalCode::kCounterExhausted;
  *last_number += 1;
  *issued = *last_number;
  return InternalCode::kOk;
}

}  // namespace engine::format
