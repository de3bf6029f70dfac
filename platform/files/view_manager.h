#pragma once

#include <cstdint>

#include "platform/files/held_value.h"
#include "platform/values/var_ref.h"

namespace platform {

// Results of reading a view (and of processes built on one).
constexpr uint8_t kViewRecord = 0;  // a record is current
constexpr uint8_t kViewEnd = 5;     // the range is exhausted
constexpr uint8_t kViewError = 3;   // a read failed; LastError() tells why

// A view: the records of a table (with joined records) in one order, limited
// to a range. What a process manager needs of it.
class ViewManager {
 public:
  virtual ~ViewManager() = default;

  // Positions before the first record of the range. Returns an error number;
  // after a failure every Next answers kViewError until the next Reset.
  virtual int Reset() = 0;
  // Reads the next record of the range into the record buffers.
  virtual uint8_t Next() = 0;
  // Copies `field` (a field of the record buffers) as it is in the first and
  // in the last record of the range into `first` and `last`, which are
  // cleared when the range is empty. The record buffers and the position are
  // left undefined: Reset before reading. Returns an error number.
  virtual int ReadLimits(const VarRef& field, HeldValue* first, HeldValue* last) = 0;
  // ReadLimits, then Reset: the limits, and the view positioned before the
  // first record of the range. A view may do both in fewer reads. Returns
  // ReadLimits' error number; a failed positioning shows in Next.
  virtual int ResetWithLimits(const VarRef& field, HeldValue* first, HeldValue* last) {
    const int e = ReadLimits(field, first, last);
    Reset();
    return e;
  }
  // The error number of the last failed operation; 0 after a good Reset.
  virtual int LastError() const = 0;
  // Ends reading; Reset starts again.
  virtual void Shutdown() = 0;
};

}  // namespace platform
