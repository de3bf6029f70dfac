#include "platform/ui/terminal_keys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// Set by the SIGINT handler; read and cleared by Poll. The one piece of
// process-wide state a signal handler can safely touch.
volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }


}  // namespace

TerminalKeys::TerminalKeys(int fd, int32_t cancel_control) : fd_(fd), cancel_control_(cancel_control) {
  interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  handler_installed_ = sigaction(SIGINT, &action, &saved_action_) == 0;
  if (isatty(fd_) && tcgetattr(fd_, &saved_termios_) == 0) {
    termios mode = saved_termios_;
    // Keys arrive one by one without echo; ISIG stays so Ctrl-C signals.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    raw_ = tcsetattr(fd_, TCSANOW, &mode) == 0;
  }
}

TerminalKeys::~TerminalKeys() {
  if (raw_) tcsetattr(fd_, TCSANOW, &saved_termios_);
  if (handler_installed_) sigaction(SIGINT, &saved_action_, nullptr);
}

bool TerminalKeys::Poll(Event* event) {
  if (cancelled_) return false;  // one press is enough
  bool cancel = interrupted != 0;
  while (!cancel && raw_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
    unsigned char key = 0;
    if (read(fd_, &key, 1) != 1) break;
    cancel = IsCancelKey(key);
  }
  if (!cancel) return false;
  interrupted = 0;
  cancelled_ = true;
  *event = Event{EventKind::kAccepted, cancel_control_};
  return true;
}

}  // namespace platform
