#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Kinds of controls a window can hold.
enum class ControlType : uint8_t {
  kNone = 0,
  kString,    // fixed text (a label, or text set by the program)
  kText,      // editable text
  kButton,
  kProgress,  // progress indicator with a value inside a range
};

// Position and size in the window's units.
struct ControlPosition {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Everything a window keeps about one control. Range and progress value
// matter for progress controls; a new progress control runs 0..100.
struct ControlState {
  ControlType type = ControlType::kNone;
  int32_t parent = 0;  // 0: the window itself
  std::string text;
  int32_t progress = 0;
  int32_t range_low = 0;
  int32_t range_high = 100;
  bool hidden = false;
  bool enabled = true;
  ControlPosition position;
};

}  // namespace platform
