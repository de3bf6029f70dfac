/*
 * Installs a SIGINT handler that only sets a flag, restores the earlier handling on destruction,
 * and lets Interrupted poll the flag.
 */
#include "tools/rvk/interrupt_watch.h"

namespace rvk {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

InterruptWatch::InterruptWatch() {
  // Cleared first, so a Ctrl-C caught by an earlier watch does not stop this one.
  interrupted = 0;
  struct sigaction on {};
  on.sa_handler = OnInterrupt;
  sigemptyset(&on.sa_mask);
  sigaction(SIGINT, &on, &previous_);
}

InterruptWatch::~InterruptWatch() { sigaction(SIGINT, &previous_, nullptr); }

bool InterruptWatch::Interrupted() { return interrupted != 0; }

}  // namespace rvk
