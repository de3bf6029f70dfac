// The progress window on a terminal: one line redrawn in place with the
// window's title, a bar for the thermometer, the percentage text and the
// user message:
//   Progress... [##########----------]  50% Complete  The User Message
// Controls are kept in memory as in any window; the line is redrawn when a
// shown control changes and only when the line's text changed.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/ui/window_memory.h"

namespace platform {

class TerminalProgressWindow : public MemoryWindow {
 public:
  // Control numbers of the thermometer, the percentage text and the user
  // message; `out` is where the line is drawn (not owned).
  TerminalProgressWindow(std::ostream& out, std::string title, int32_t thermometer, int32_t pct_text,
                         int32_t user_string);
  ~TerminalProgressWindow() override;

  void SetText(int32_t number, std::string_view text) override;
  void SetProgress(int32_t number, int32_t value) override;
  void Display(int32_t number) override;
  // Ends the line (once drawn) so later output starts on a fresh one.
  void Close();
  // The line as it is drawn now.
  std::string Line() const;

  static constexpr int kBarWidth = 30;

 private:
  void Draw();

  std::ostream& out_;
  std::string title_;
  int32_t thermometer_;
  int32_t pct_text_;
  int32_t user_string_;
  std::string drawn_;
  bool open_ = false;
};

}  // namespace platform
