#pragma once

#include <cstdint>

#include "platform/ui/event_loop.h"
#include "platform/ui/window.h"

namespace platform {

// Outcomes of a window's run (RESPONSE).
constexpr int32_t kRequestCompleted = 1;
constexpr int32_t kRequestCancelled = 2;

// Results of the event steps.
constexpr int kEventContinue = 0;  // the window goes on
constexpr int kEventClosed = 1;    // the window closed; its loop ends

// The window manager of one procedure's window: initialise, run the event
// loop, shut down. Procedures derive from it and override the steps.
//
// The window and the loop are not owned.
class WindowManager {
 public:
  WindowManager(Window* window, EventLoop* loop);
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  virtual ~WindowManager() = default;

  // Init, the event loop until the window closes, Shutdown. Returns RESPONSE
  // (a run that ends undecided counts as cancelled). When Init fails the
  // loop never runs and the run counts as cancelled (Init shuts down what
  // it started).
  virtual int32_t Run();

  // Prepares the window; 0 lets the run go on. The base clears RESPONSE.
  virtual int Init();
  // Ends the run's work (the base has none).
  virtual void Shutdown();
  // Redraws the window from the program's variables (the base has nothing
  // to draw).
  virtual void Refresh();
  // A reset of the window; `force` non-zero is counted in FORCEDRESET. Ends
  // with Refresh.
  virtual void Reset(uint8_t force = 0);

  // Makes `control` the cancel button: accepting it cancels the run.
  void SetCancelControl(int32_t control) { cancel_control_ = control; }
  int32_t CancelControl() const { return cancel_control_; }

  // Delivers one event to the steps below, then refreshes the window unless
  // it closed. Returns kEventClosed once the window has closed.
  virtual int TakeEvent(const Event& event);
  // Timer events (and any other event that is not accepted or close).
  virtual int TakeWindowEvent(const Event& event);
  // A control was accepted; the cancel button posts the close event with
  // RESPONSE cancelled.
  virtual int TakeAccepted(int32_t control);
  // The window closes.
  virtual int TakeCloseEvent();

  // Steps for a caller that drives the loop itself (tests): Start runs Init
  // (false when it failed); Step delivers one event (false once the window
  // has closed or no event can come); Finish runs Shutdown and answers what
  // Run would.
  bool Start();
  bool Step();
  int32_t Finish();

  // Posts the close event.
  void PostClose() { loop_->PostCloseWindow(); }
  bool Closed() const { return closed_; }

  Window* GetWindow() const { return window_; }
  EventLoop* Loop() const { return loop_; }

  int32_t RESPONSE = 0;
  int32_t FORCEDRESET = 0;

 private:
  Window* window_;
  EventLoop* loop_;
  int32_t cancel_control_ = 0;
  bool closed_ = false;
};

}  // namespace platform
