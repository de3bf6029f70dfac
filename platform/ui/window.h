#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/control.h"

namespace platform {

// The control operations of a window, by control number. A terminal window
// and the in-memory window of the tests implement it. Numbers are positive;
// operations on a number the window does not hold do nothing and getters
// then return the ControlState defaults (type kNone).
class Window {
 public:
  virtual ~Window() = default;

  // Creates a control of `type` inside `parent` (0: the window itself) with
  // the next free number (one above the highest in use) and returns it.
  virtual int32_t CreateControl(ControlType type, int32_t parent) = 0;
  // Removes a control; false when there was none.
  virtual bool DestroyControl(int32_t number) = 0;
  virtual bool HasControl(int32_t number) const = 0;

  virtual ControlType Type(int32_t number) const = 0;
  virtual std::string Text(int32_t number) const = 0;
  virtual void SetText(int32_t number, std::string_view text) = 0;
  virtual int32_t Progress(int32_t number) const = 0;
  virtual void SetProgress(int32_t number, int32_t value) = 0;
  virtual int32_t RangeLow(int32_t number) const = 0;
  virtual int32_t RangeHigh(int32_t number) const = 0;
  virtual void SetRangeLow(int32_t number, int32_t value) = 0;
  virtual void SetRangeHigh(int32_t number, int32_t value) = 0;
  virtual bool Hidden(int32_t number) const = 0;
  virtual void Hide(int32_t number) = 0;
  virtual void Unhide(int32_t number) = 0;
  virtual bool Enabled(int32_t number) const = 0;
  virtual void Enable(int32_t number) = 0;
  virtual void Disable(int32_t number) = 0;
  virtual ControlPosition Position(int32_t number) const = 0;
  virtual void SetPosition(int32_t number, const ControlPosition& position) = 0;

  // Redraws a control with its current properties (property changes alone
  // need not show until then).
  virtual void Display(int32_t number) = 0;
};

}  // namespace platform
