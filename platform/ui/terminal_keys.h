// Keys of a person at a terminal as window events: Esc or "c" presses the
// progress window's cancel button, and so does Ctrl-C (SIGINT) while the
// keys are watched. The terminal is put in a no-echo, unbuffered mode for
// that time and restored afterwards.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>

#include "platform/ui/event_loop.h"

namespace platform {

class TerminalKeys : public EventSource {
 public:
  // fd: the terminal's input; cancel_control: the button a cancel key
  // presses. Only one TerminalKeys watches SIGINT at a time.
  TerminalKeys(int fd, int32_t cancel_control);
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  bool Poll(Event* event) override;

  // Whether a key byte cancels.
  static bool IsCancelKey(unsigned char key) { return key == 27 || key == 'c' || key == 'C'; }

 private:
  int fd_;
  int32_t cancel_control_;
  bool raw_ = false;
  bool cancelled_ = false;
  termios saved_termios_{};
  bool handler_installed_ = false;
  struct sigaction saved_action_ {};
};

}  // namespace platform
