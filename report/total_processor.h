#pragma once

#include <cstdint>
#include <string_view>

namespace report {

// What a total manager asks of its owner (the level). Names are the totals'
// IDs as stored: 255 characters, space padded; compare them with
// TotalNameIs.
class TotalProcessor {
 public:
  virtual ~TotalProcessor() = default;
  // Non-zero lets the named total take the current record.
  virtual uint8_t ValidateTotal(std::string_view name) = 0;
  // The named total was reset.
  virtual void TotalReset(std::string_view name) = 0;
  // The level of the named total ended.
  virtual void TotalEnded(std::string_view name) = 0;
};

// True when a stored ID names `literal` (trailing blanks ignored, case kept).
bool TotalNameIs(std::string_view id, std::string_view literal);

}  // namespace report
