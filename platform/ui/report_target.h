#pragma once

#include <cstdint>

namespace platform {

// A report as the report manager and the levels use it: opened once,
// printed band by band (bands addressed by number), finished when the walk
// completed, closed in any case. The report engine implements it.
class ReportTarget {
 public:
  virtual ~ReportTarget() = default;
  // 0 success, else an error number (the report stays closed).
  virtual int Open() = 0;
  // Prints band `band` with the current values of its variables; 0 success.
  virtual int PrintBand(int32_t band) = 0;
  // Completes the last page after the last band; 0 success.
  virtual int Finish() = 0;
  // Releases the report; the pages of a report that was not finished are
  // discarded.
  virtual void Close() = 0;
  // Pages produced so far.
  virtual int32_t PageCount() const = 0;
};

// Shows a finished report to the user before it goes to its output.
class ReportPreview {
 public:
  virtual ~ReportPreview() = default;
  // True when the user confirmed the output.
  virtual bool Show(ReportTarget& report) = 0;
};

}  // namespace platform
