#pragma once

#include <cstdint>

#include "platform/ui/control.h"
#include "platform/ui/window.h"
#include "platform/ui/window_clock.h"

namespace report {

// Drives one progress indicator of a window: a control the window already
// has (the level sets ACTIVECONTROL) or one the manager creates. With a
// DELAY the created indicator stays hidden until that many hundredths of a
// second have passed since StartClock; Update then reveals it only while the
// work is at most 75 percent done, so nearly finished work does not flash up
// a bar.
//
// The window and the clock are not owned; without a window every control
// operation does nothing. The default clock is the system clock.
class ProgressManager {
 public:
  explicit ProgressManager(platform::Window* window = nullptr, const platform::Clock* clock = nullptr);
  ProgressManager(const ProgressManager&) = delete;
  ProgressManager& operator=(const ProgressManager&) = delete;
  // Destroys the control when the manager created it.
  virtual ~ProgressManager();

  void SetWindow(platform::Window* window) { window_ = window; }
  void SetClock(const platform::Clock* clock);

  // Adds a user; the first creates a control of `type` in `parent` (hidden
  // when DELAY is set) unless ACTIVECONTROL is already set. Returns
  // ACTIVECONTROL.
  virtual int32_t CreateControl(platform::ControlType type, int32_t parent);
  // CreateControl(progress, 0) with range 0..100.
  virtual void CreateProgress();
  // Creates the indicator when there is none; value 0. Returns ACTIVECONTROL.
  virtual int32_t StartProgress();
  virtual void SetPosition(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void SetRangeHigh(uint16_t value);
  virtual void SetDelay(int32_t hundredths);
  virtual void StartClock();
  // Shows count x fraction of count (range 0..count); never moves the value
  // backwards.
  virtual void UpdateFraction(int32_t count, double fraction);
  // Drops a user; after the last one the indicator is hidden and disabled.
  virtual void Release();

  // Shows a percentage (0..100).
  void Update(uint8_t percentage);

  int32_t CLOCKSTARTTIME = 0;
  int32_t DELAY = 0;
  uint8_t PROGRESSCREATED = 0;
  uint8_t OMITCONTROL = 0;
  int32_t ACTIVECONTROL = 0;
  int32_t ACTIVECOUNT = 0;
  uint8_t PERCENTILE = 0;

 private:
  bool HasControl() const { return window_ != nullptr && ACTIVECONTROL != 0; }
  bool DelayRunning() const;
  void Reveal();

  platform::Window* window_;
  const platform::Clock* clock_;
};

}  // namespace report
