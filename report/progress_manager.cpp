/*
 * Keeps one progress control of a window shown, counted and hidden for its users. CreateControl
 * and Release count users in ACTIVECOUNT; only the first user can create a control, and a created
 * one is marked PROGRESSCREATED so that the destructor destroys it. Update and UpdateFraction set
 * the value and reveal a hidden control once the DELAY, measured from CLOCKSTARTTIME, has run out,
 * so StartClock should come before them when DELAY is set.
 */
#include "report/progress_manager.h"

#include <cmath>
#include <limits>

namespace report {

using platform::ControlType;

ProgressManager::ProgressManager(platform::Window* window, const platform::Clock* clock)
    : window_(window), clock_(clock != nullptr ? clock : &platform::SystemClock::Instance()) {}

ProgressManager::~ProgressManager() {
  // A control set from outside (PROGRESSCREATED 0) is left to the window.
  if (HasControl() && PROGRESSCREATED == 1) window_->DestroyControl(ACTIVECONTROL);
}

void ProgressManager::SetClock(const platform::Clock* clock) {
  clock_ = clock != nullptr ? clock : &platform::SystemClock::Instance();
}

bool ProgressManager::DelayRunning() const {
  return platform::ElapsedHundredths(CLOCKSTARTTIME, clock_->Now()) < DELAY;
}

// Enable, unhide, hide, unhide: the extra hide forces the window to repaint
// the control even when it believed it visible.
void ProgressManager::Reveal() {
  window_->Enable(ACTIVECONTROL);
  window_->Unhide(ACTIVECONTROL);
  window_->Hide(ACTIVECONTROL);
  window_->Unhide(ACTIVECONTROL);
}

int32_t ProgressManager::CreateControl(ControlType type, int32_t parent) {
  const int32_t before = ACTIVECOUNT;
  ++ACTIVECOUNT;
  // Later users share the existing control unchanged; only the first one creates it or sets its
  // value.
  if (before > 0) return ACTIVECONTROL;
  // An ACTIVECONTROL already set by the level is used as it is and not created.
  if (ACTIVECONTROL == 0 && window_ != nullptr) {
    ACTIVECONTROL = window_->CreateControl(type, parent);
    PROGRESSCREATED = 1;
    // It stays hidden until Update or UpdateFraction reveals it after the delay.
    if (DELAY != 0) window_->Hide(ACTIVECONTROL);
  }
  if (HasControl() && type == ControlType::kProgress) window_->SetProgress(ACTIVECONTROL, 0);
  return ACTIVECONTROL;
}

void ProgressManager::CreateProgress() {
  CreateControl(ControlType::kProgress, 0);
  if (!HasControl()) return;
  window_->SetRangeLow(ACTIVECONTROL, 0);
  window_->SetRangeHigh(ACTIVECONTROL, 100);
}

int32_t ProgressManager::StartProgress() {
  if (ACTIVECONTROL == 0) CreateProgress();
  if (HasControl()) window_->SetProgress(ACTIVECONTROL, 0);
  return ACTIVECONTROL;
}

void ProgressManager::SetPosition(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (HasControl()) window_->SetPosition(ACTIVECONTROL, platform::ControlPosition{x, y, width, height});
}

void ProgressManager::SetRangeHigh(uint16_t value) {
  if (HasControl()) window_->SetRangeHigh(ACTIVECONTROL, value);
}

void ProgressManager::SetDelay(int32_t hundredths) { DELAY = hundredths; }

void ProgressManager::StartClock() { CLOCKSTARTTIME = clock_->Now(); }

void ProgressManager::Update(uint8_t percentage) {
  PERCENTILE = percentage;
  if (!HasControl()) return;
  if (window_->Type(ACTIVECONTROL) == ControlType::kProgress) window_->SetProgress(ACTIVECONTROL, percentage);
  if (window_->Hidden(ACTIVECONTROL)) {
    // The control stays hidden while the delay runs or past 75 percent; with DELAY 50 and 30
    // hundredths elapsed, it stays hidden.
    if (DelayRunning() || PERCENTILE > 75) return;
    Reveal();
  }
  window_->Display(ACTIVECONTROL);
}

void ProgressManager::UpdateFraction(int32_t count, double fraction) {
  if (!HasControl() || DelayRunning()) return;
  if (window_->Type(ACTIVECONTROL) == ControlType::kProgress) {
    window_->SetRangeLow(ACTIVECONTROL, 0);
    window_->SetRangeHigh(ACTIVECONTROL, count);
    // With count 200 and fraction 0.375 the value is 75; NaN becomes 0, and the result is clamped
    // to the int32 range before the cast.
    double raw = std::trunc(static_cast<double>(count) * fraction);
    if (std::isnan(raw)) raw = 0;
    raw = std::fmin(std::fmax(raw, std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::max());
    const int32_t value = static_cast<int32_t>(raw);
    if (value > window_->Progress(ACTIVECONTROL)) window_->SetProgress(ACTIVECONTROL, value);
  }
  if (window_->Hidden(ACTIVECONTROL)) Reveal();
  window_->Display(ACTIVECONTROL);
}

void ProgressManager::Release() {
  // Releases beyond the counted users are ignored, so the count never goes below zero.
  if (ACTIVECOUNT <= 0) return;
  --ACTIVECOUNT;
  if (ACTIVECOUNT == 0 && HasControl()) {
    window_->Hide(ACTIVECONTROL);
    window_->Disable(ACTIVECONTROL);
  }
}

}  // namespace report
