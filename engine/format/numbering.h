// The file's number counter: TableNumbers and RecordNumbers share LastNumber
// (header bytes 20-23, big-endian). Issuing increments it; a number whose
// most significant byte would be 0xFE or more is refused, so no issued
// number ever starts with a byte >= 0xFE and table names sort last.
#pragma once

#include <cstdint>

#include "engine/format/codes.h"
#include "engine/format/header.h"

namespace engine::format {

inline constexpr std::uint32_t kNumberLimit = 0xFE000000;

// Issues last_number + 1 into *issued and advances *last_number.
// kCounterExhausted (1173) when the result would reach 0xFE000000; the
// counter is then left unchanged (a refused number is not used up).
InternalCode IssueNumber(std::uint32_t* last_number, std::uint32_t* issued);

inline InternalCode IssueNumber(FileHeader* header, std::uint32_t* issued) {
  return IssueNumber(&header->last_number, issued);
}

}  // namespace engine::format
