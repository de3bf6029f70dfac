// The terminal's progress window for `rvk build`. The build is deferred to
// this window (the engine posts it here) and then run through BUILDevent, so
// the engine reports its percentage, shown on one rewritten line, and asks
// between steps whether to stop. Ctrl-C asks it to stop: the build ends with
// "BUILD Cancelled" and the file stays sound, the unbuilt keys incomplete.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <string>

#include "engine/read/file_object.h"
#include "engine/write/deferred_build.h"

namespace rvk {

class TerminalBuildWindow : public engine::write::BuildWindow {
 public:
  // `cancelled` is asked between build steps; the default answers whether
  // Ctrl-C was pressed while an InterruptWatch was alive
  // (interrupt_watch.h).
  TerminalBuildWindow(std::ostream& err, std::string label, std::function<bool()> cancelled = {});
  ~TerminalBuildWindow() override;
  TerminalBuildWindow(const TerminalBuildWindow&) = delete;
  TerminalBuildWindow& operator=(const TerminalBuildWindow&) = delete;

  bool Post(int message, engine::read::FileObject* file) override;
  std::int64_t Send(int message, std::int64_t value) override;

  // Runs every posted build (BUILDevent) in the order posted and ends the
  // progress line. The first non-zero error, or 0.
  int RunPosted();
  // The last percentage shown (-1 before the first).
  int shown() const { return shown_; }

 private:
  std::ostream& err_;
  std::string label_;
  std::function<bool()> cancelled_;
  std::deque<engine::read::FileObject*> posted_;
  int shown_ = -1;
};

}  // namespace rvk
