#pragma once

#include <cstdint>
#include <deque>

#include "platform/ui/window_clock.h"

namespace platform {

enum class EventKind : uint8_t {
  kNone = 0,     // nothing can happen any more
  kTimer,        // the window's timer ran out
  kCloseWindow,  // the window is to close
  kAccepted,     // a control (a button) was accepted; Event::control says which
};

struct Event {
  EventKind kind = EventKind::kNone;
  int32_t control = 0;
};

// Where events from a person come from (keys on a terminal). Polled by the
// loop before every timer event.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // True with `event` filled when an event is waiting; never blocks.
  virtual bool Poll(Event* event) = 0;
};

// The event loop of one window. Posted events come first, in the order
// posted; then events from the input source; then, while the timer is set, a
// timer event. Unpaced (the default, for tests and batch runs) a timer event
// comes at once, so a test drives the window one event at a time with
// TakeNext; paced, the loop waits on the clock for the timer's period,
// polling the input meanwhile.
class EventLoop {
 public:
  explicit EventLoop(const Clock* clock = nullptr);

  void Post(const Event& event);
  void PostCloseWindow() { Post(Event{EventKind::kCloseWindow, 0}); }
  void PostAccepted(int32_t control) { Post(Event{EventKind::kAccepted, control}); }
  // True while a close event waits to be delivered.
  bool ClosePending() const;
  bool HasPosted() const { return !posted_.empty(); }

  // Timer period in hundredths of a second; 0 stops the timer.
  void SetTimer(int32_t hundredths) { timer_ = hundredths < 0 ? 0 : hundredths; }
  int32_t Timer() const { return timer_; }

  void SetInput(EventSource* input) { input_ = input; }
  void SetPaced(bool paced) { paced_ = paced; }

  // The next event; kNone when nothing is posted, no input waits and the
  // timer is off (no event can ever come).
  Event TakeNext();

 private:
  bool WaitForTimer(Event* input_event);

  const Clock* clock_;
  std::deque<Event> posted_;
  EventSource* input_ = nullptr;
  int32_t timer_ = 0;
  bool paced_ = false;
  int32_t last_tick_ = 0;
};

}  // namespace platform
