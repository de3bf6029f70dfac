/*
 * Queues tables whose key builds the engine put off and later runs each through the engine's
 * build-event operation, forwarding progress to `show` and cancel queries to `cancelled`.
 */
#include "platform/files/build_progress_window.h"

#include "engine/entry/entry.h"
#include "engine/read/codes.h"

namespace platform {

BuildProgressWindow::BuildProgressWindow(std::function<void(int)> show, std::function<bool()> cancelled)
    : show_(std::move(show)), cancelled_(std::move(cancelled)) {}

BuildProgressWindow::~BuildProgressWindow() {
  // Cleared only while this window is still the designated one, so destroying another window
  // leaves the designation alone.
  if (engine::write::DesignatedBuildWindow() == this) engine::write::SetBuildWindow(nullptr);
}

void BuildProgressWindow::Designate() { engine::write::SetBuildWindow(this); }

bool BuildProgressWindow::Post(int message, engine::read::FileObject* file) {
  if (message != engine::write::kMessageBuildPosted || file == nullptr) return false;
  posted_.push_back(file);
  return true;
}

std::int64_t BuildProgressWindow::Send(int message, std::int64_t value) {
  if (message == engine::write::kMessageBuildProgress) {
    if (show_) show_(static_cast<int>(value));
    return 0;
  }
  // Answers 1 only when a callback is set and returns true.
  if (message == engine::write::kMessageBuildCancel) return cancelled_ && cancelled_() ? 1 : 0;
  return 0;
}

int BuildProgressWindow::RunPosted(const std::function<void(engine::read::FileObject&, int)>& done) {
  int ran = 0;
  // Each table is removed before its build runs and emptiness is rechecked, so a table posted
  // during a build runs in the same call.
  while (!posted_.empty()) {
    engine::read::FileObject* file = posted_.front();
    posted_.pop_front();
    engine::entry::Operation(engine::read::kOpBuildEvent, *file);
    ++ran;
    if (done) done(*file, file->errors.error);
  }
  return ran;
}

}  // namespace platform
