/*
 * Compares stored padded IDs with literal names, ignoring trailing blanks on both.
 */
#include "report/total_processor.h"

#include "platform/values/text.h"

namespace report {

bool TotalNameIs(std::string_view id, std::string_view literal) {
  return platform::Clip(id) == platform::Clip(literal);
}

}  // namespace report
