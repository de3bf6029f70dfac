#include "platform/ui/window_clock.h"

#include <sys/time.h>

#include <ctime>

namespace platform {

int32_t SystemClock::Now() const {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  // The report manager reads the clock after every record: the local time
  // of day is worked out once per second, not at every reading.
  thread_local std::time_t last_secs = -1;
  thread_local int32_t last_seconds_of_day = 0;
  if (tv.tv_sec != last_secs) {
    std::time_t secs = tv.tv_sec;
    std::tm local{};
    localtime_r(&secs, &local);
    last_secs = tv.tv_sec;
    last_seconds_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  }
  return last_seconds_of_day * 100 + static_cast<int32_t>(tv.tv_usec / 10000) + 1;
}

const Clock& SystemClock::Instance() {
  static const SystemClock clock;
  return clock;
}

void FakeClock::Advance(int32_t hundredths) {
  int64_t t = static_cast<int64_t>(now_) - 1 + hundredths;
  t %= kHundredthsPerDay;
  if (t < 0) t += kHundredthsPerDay;
  now_ = static_cast<int32_t>(t + 1);
}

int32_t ElapsedHundredths(int32_t from, int32_t to) {
  int32_t d = to - from;
  return d < 0 ? d + kHundredthsPerDay : d;
}

}  // namespace platform
