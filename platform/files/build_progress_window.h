// The window side of key builds deferred to a progress window. The engine
// posts message 0xB020 with the file object of a table whose build it put
// off; this window keeps the posted tables and, when its event loop comes
// to them (RunPosted), calls BUILDevent on each. While a build runs, the
// engine reports the percentage done (shown through `show`) and asks
// whether to cancel (answered by `cancelled`).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "engine/read/file_object.h"
#include "engine/write/deferred_build.h"

namespace platform {

class BuildProgressWindow : public engine::write::BuildWindow {
 public:
  BuildProgressWindow(std::function<void(int percent)> show, std::function<bool()> cancelled);
  // Stops being the designated window when it is.
  ~BuildProgressWindow() override;
  BuildProgressWindow(const BuildProgressWindow&) = delete;
  BuildProgressWindow& operator=(const BuildProgressWindow&) = delete;

  // Makes this the window the engine posts deferred builds to.
  void Designate();

  bool Post(int message, engine::read::FileObject* file) override;
  std::int64_t Send(int message, std::int64_t value) override;

  bool HasPosted() const { return !posted_.empty(); }
  // Runs every posted build in the order posted; `done` (optional) gets
  // each table with the build's error (0, 40, 93...). Returns how many ran.
  int RunPosted(const std::function<void(engine::read::FileObject&, int error)>& done = {});

 private:
  std::function<void(int)> show_;
  std::function<bool()> cancelled_;
  std::deque<engine::read::FileObject*> posted_;
};

}  // namespace platform
