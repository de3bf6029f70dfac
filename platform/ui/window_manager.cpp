#include "platform/ui/window_manager.h"

namespace platform {

WindowManager::WindowManager(Window* window, EventLoop* loop) : window_(window), loop_(loop) {}

int WindowManager::Init() {
  RESPONSE = 0;
  closed_ = false;
  return 0;
}

void WindowManager::Shutdown() {}

void WindowManager::Refresh() {}

void WindowManager::Reset(uint8_t force) {
  FORCEDRESET += force;
  Refresh();
}

int WindowManager::TakeEvent(const Event& event) {
  if (event.kind == EventKind::kCloseWindow) return TakeCloseEvent();
  const int r =
      event.kind == EventKind::kAccepted ? TakeAccepted(event.control) : TakeWindowEvent(event);
  // The window shows what the event changed.
  if (r != kEventClosed && !closed_) Refresh();
  return r;
}

int WindowManager::TakeWindowEvent(const Event& /*event*/) {
  return kEventContinue;
}

int WindowManager::TakeAccepted(int32_t control) {
  if (control != 0 && control == cancel_control_ && !loop_->ClosePending()) {
    RESPONSE = kRequestCancelled;
    PostClose();
  }
  return kEventContinue;
}

int WindowManager::TakeCloseEvent() {
  closed_ = true;
  return kEventClosed;
}

bool WindowManager::Start() {
  return Init() == 0;
}

bool WindowManager::Step() {
  if (closed_) return false;
  const Event event = loop_->TakeNext();
  // Nothing posted, no input and no timer: nothing can ever close the
  // window, so the run ends here rather than wait forever.
  if (event.kind == EventKind::kNone) return false;
  return TakeEvent(event) != kEventClosed && !closed_;
}

int32_t WindowManager::Finish() {
  Shutdown();
  return RESPONSE == kRequestCompleted ? kRequestCompleted : kRequestCancelled;
}

int32_t WindowManager::Run() {
  if (!Start()) return kRequestCancelled;
  while (Step()) {
  }
  return Finish();
}

}  // namespace platform
