#include "platform/ui/event_loop.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

EventLoop::EventLoop(const Clock* clock)
    : clock_(clock != nullptr ? clock : &SystemClock::Instance()) {}

void EventLoop::Post(const Event& event) {
  posted_.push_back(event);
}

bool EventLoop::ClosePending() const {
  return std::any_of(posted_.begin(), posted_.end(),
                     [](const Event& e) { return e.kind == EventKind::kCloseWindow; });
}

// Waits until a timer period has passed since the last timer event; an input
// event cuts the wait short (true, with the event).
bool EventLoop::WaitForTimer(Event* input_event) {
  if (last_tick_ == 0) last_tick_ = clock_->Now();
  while (ElapsedHundredths(last_tick_, clock_->Now()) < timer_) {
    if (input_ != nullptr && input_->Poll(input_event)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  last_tick_ = clock_->Now();
  return false;
}

Event EventLoop::TakeNext() {
  if (!posted_.empty()) {
    const Event event = posted_.front();
    posted_.pop_front();
    return event;
  }
  Event event;
  if (input_ != nullptr && input_->Poll(&event)) return event;
  if (timer_ == 0) return Event{};
  if (paced_ && WaitForTimer(&event)) return event;
  return Event{EventKind::kTimer, 0};
}

}  // namespace platform
