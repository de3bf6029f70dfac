#pragma once

#include <cstdint>

namespace platform {

constexpr int32_t kHundredthsPerDay = 8640000;

// The platform clock: time of day in hundredths of a second since midnight,
// plus 1 (so 1 .. kHundredthsPerDay). Injected wherever time matters, so
// tests can drive it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int32_t Now() const = 0;
};

// Local time of day from the system.
class SystemClock : public Clock {
 public:
  int32_t Now() const override;
  // A process-wide instance for callers that are given no clock.
  static const Clock& Instance();
};

// A clock that shows what it is told.
class FakeClock : public Clock {
 public:
  explicit FakeClock(int32_t now = 1) : now_(now) {}
  int32_t Now() const override { return now_; }
  void Set(int32_t now) { now_ = now; }
  // Moves forward, wrapping at midnight as the real clock does.
  void Advance(int32_t hundredths);

 private:
  int32_t now_;
};

// Hundredths of a second from `from` to `to`, two clock readings less than a
// day apart; a reading past midnight counts on from the previous day.
int32_t ElapsedHundredths(int32_t from, int32_t to);

}  // namespace platform
