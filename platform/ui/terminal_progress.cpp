/*
 * Draws a progress window as one terminal line, rewritten in place after a carriage return. The
 * line holds the title, a bar of kBarWidth cells and, when set, the percentage text and the user
 * string. Only changes to these three controls redraw, and Close ends the line so later output
 * starts below it.
 */
#include "platform/ui/terminal_progress.h"

#include <algorithm>
#include <ostream>

namespace platform {

TerminalProgressWindow::TerminalProgressWindow(std::ostream& out, std::string title, int32_t thermometer,
                                               int32_t pct_text, int32_t user_string)
    : out_(out), title_(std::move(title)), thermometer_(thermometer), pct_text_(pct_text),
      user_string_(user_string) {
  AddControl(thermometer_, ControlType::kProgress);
  AddControl(pct_text_, ControlType::kString);
  AddControl(user_string_, ControlType::kString);
}

TerminalProgressWindow::~TerminalProgressWindow() { Close(); }

std::string TerminalProgressWindow::Line() const {
  const int32_t low = RangeLow(thermometer_);
  const int32_t high = RangeHigh(thermometer_);
  // The value is clamped to the range in either order, but the bar fills only when high > low. A
  // value of 50 in 0..200 fills a quarter of kBarWidth, rounded down; int64 keeps the product from
  // overflowing.
  int32_t value = std::clamp(Progress(thermometer_), std::min(low, high), std::max(low, high));
  int filled = high > low ? static_cast<int>(int64_t{value - low} * kBarWidth / (high - low)) : 0;
  filled = std::clamp(filled, 0, kBarWidth);
  std::string line = title_ + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
  std::string pct = Text(pct_text_);
  if (!pct.empty()) line += "  " + pct;
  std::string user = Text(user_string_);
  if (!user.empty()) line += "  " + user;
  return line;
}

void TerminalProgressWindow::Draw() {
  std::string line = Line();
  // Identical redraws are skipped while the line is open, but the first Draw after Close always
  // writes.
  if (open_ && line == drawn_) return;
  // Pad over what a longer earlier line left on the screen.
  std::string shown = line;
  // With an earlier 30-character line and a new 25-character one, 5 spaces are appended.
  if (drawn_.size() > shown.size()) shown.append(drawn_.size() - shown.size(), ' ');
  out_ << '\r' << shown << std::flush;
  drawn_ = std::move(line);
  open_ = true;
}

void TerminalProgressWindow::SetText(int32_t number, std::string_view text) {
  MemoryWindow::SetText(number, text);
  if (number == pct_text_ || number == user_string_) Draw();
}

void TerminalProgressWindow::SetProgress(int32_t number, int32_t value) {
  MemoryWindow::SetProgress(number, value);
  if (number == thermometer_) Draw();
}

void TerminalProgressWindow::Display(int32_t number) {
  MemoryWindow::Display(number);
  if (number == thermometer_ || number == pct_text_ || number == user_string_) Draw();
}

void TerminalProgressWindow::Close() {
  if (!open_) return;
  // The newline keeps the last bar on screen; clearing drawn_ means the next line pads over
  // nothing.
  out_ << '\n' << std::flush;
  open_ = false;
  drawn_.clear();
}

}  // namespace platform
