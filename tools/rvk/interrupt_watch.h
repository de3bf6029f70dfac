// Ctrl-C for the commands that write: while an InterruptWatch lives, SIGINT
// only raises a flag, so a long import or build stops at a safe point and
// leaves the file sound instead of dying in the middle of a commit.
#pragma once

#include <csignal>

namespace rvk {

// While alive, SIGINT only sets a flag (Interrupted) instead of ending the
// process; the previous handling comes back when it goes.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  static bool Interrupted();

 private:
  struct sigaction previous_ {};
};

}  // namespace rvk
