#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/ui/window.h"

namespace platform {

// A window that keeps its controls in memory and records every redisplay
// with the control's state at that moment. For tests and for runs without a
// screen.
class MemoryWindow : public Window {
 public:
  struct DisplayEvent {
    int32_t number;
    ControlState state;
  };

  // Declares a control with a given number, as a window layout would.
  // Replaces a control of that number.
  void AddControl(int32_t number, ControlType type);

  int32_t CreateControl(ControlType type, int32_t parent) override;
  bool DestroyControl(int32_t number) override;
  bool HasControl(int32_t number) const override;

  ControlType Type(int32_t number) const override;
  std::string Text(int32_t number) const override;
  void SetText(int32_t number, std::string_view text) override;
  int32_t Progress(int32_t number) const override;
  void SetProgress(int32_t number, int32_t value) override;
  int32_t RangeLow(int32_t number) const override;
  int32_t RangeHigh(int32_t number) const override;
  void SetRangeLow(int32_t number, int32_t value) override;
  void SetRangeHigh(int32_t number, int32_t value) override;
  bool Hidden(int32_t number) const override;
  void Hide(int32_t number) override;
  void Unhide(int32_t number) override;
  bool Enabled(int32_t number) const override;
  void Enable(int32_t number) override;
  void Disable(int32_t number) override;
  ControlPosition Position(int32_t number) const override;
  void SetPosition(int32_t number, const ControlPosition& position) override;
  void Display(int32_t number) override;

  // Every redisplay so far, in order.
  const std::vector<DisplayEvent>& Displays() const { return displays_; }
  // Redisplays of one control.
  int DisplayCount(int32_t number) const;
  size_t ControlCount() const { return controls_.size(); }

 private:
  ControlState* Find(int32_t number);
  const ControlState* Find(int32_t number) const;

  std::map<int32_t, ControlState> controls_;
  std::vector<DisplayEvent> displays_;
};

}  // namespace platform
