// Dialogs for a person at a terminal: questions are asked on the output
// stream and answered by a line of input. Without a person (input not a
// terminal) nothing is asked: questions are cancelled and message boxes are
// written to the error stream with their default button taken.
#pragma once

#include <iosfwd>

#include "platform/ui/dialog.h"

namespace platform {

class TerminalDialogs : public Dialogs {
 public:
  // interactive: whether a person answers on `in`.
  TerminalDialogs(std::istream& in, std::ostream& out, std::ostream& err, bool interactive);
  // Standard streams; interactive when standard input is a terminal.
  static TerminalDialogs ForStdio();

  unsigned Message(const MessageRequest& request) override;
  bool SaveFile(const FileRequest& request, std::string* chosen) override;
  bool OpenFile(const FileRequest& request, std::string* chosen) override;
  bool Choose(const ChoiceRequest& request, int* chosen) override;

 private:
  bool AskLine(const std::string& prompt, std::string* line);
  bool AskFile(const FileRequest& request, std::string* chosen);

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  bool interactive_;
};

}  // namespace platform
