/*
 * Gives the engine a terminal window for deferred key builds. The constructor registers the object
 * as the engine's build window, Post queues each file handed over with the build-posted message,
 * and RunPosted later runs their build events in the order queued. While a build runs, Send prints
 * each new percentage on one rewritten line of `err` and answers the engine's cancel question from
 * the `cancelled` callback.
 */
#include "tools/rvk/build_window.h"

#include <ostream>

#include "engine/entry/entry.h"
#include "engine/read/codes.h"
#include "tools/rvk/interrupt_watch.h"

namespace rvk {

TerminalBuildWindow::TerminalBuildWindow(std::ostream& err, std::string label, std::function<bool()> cancelled)
    : err_(err), label_(std::move(label)), cancelled_(std::move(cancelled)) {
  if (!cancelled_) cancelled_ = [] { return InterruptWatch::Interrupted(); };
  engine::write::SetBuildWindow(this);
}

TerminalBuildWindow::~TerminalBuildWindow() {
  // Unregistered only while still the designated window, so a window registered later is not
  // removed by this one's end.
  if (engine::write::DesignatedBuildWindow() == this) engine::write::SetBuildWindow(nullptr);
}

bool TerminalBuildWindow::Post(int message, engine::read::FileObject* file) {
  if (message != engine::write::kMessageBuildPosted || file == nullptr) return false;
  posted_.push_back(file);
  return true;
}

std::int64_t TerminalBuildWindow::Send(int message, std::int64_t value) {
  if (message == engine::write::kMessageBuildProgress) {
    const int percent = static_cast<int>(value);
    // A repeated percentage prints nothing, so the line is rewritten only on change.
    if (percent != shown_) {
      shown_ = percent;
      err_ << '\r' << label_ << ": " << percent << "%" << std::flush;
    }
    return 0;
  }
  if (message == engine::write::kMessageBuildCancel) return cancelled_() ? 1 : 0;
  return 0;
}

int TerminalBuildWindow::RunPosted() {
  int first_error = 0;
  while (!posted_.empty()) {
    engine::read::FileObject* file = posted_.front();
    posted_.pop_front();
    engine::entry::Operation(engine::read::kOpBuildEvent, *file);
    // Every queued build runs even after one fails; only the first non-zero error is kept.
    if (first_error == 0) first_error = file->errors.error;
  }
  if (shown_ >= 0) err_ << '\n' << std::flush;
  return first_error;
}

}  // namespace rvk
