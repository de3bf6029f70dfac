/*
 * Keeps each control's state in an ordered map keyed by control number, and every getter and
 * setter goes through Find, so a number not in the map makes setters do nothing and getters return
 * the ControlState defaults. Display draws nothing: it appends a copy of the control's state at
 * that moment to a log, which Displays and DisplayCount read back in call order.
 */
#include "platform/ui/window_memory.h"

namespace platform {

// The pointer stays valid until that control is erased, because other std::map inserts and erases
// never move an element.
ControlState* MemoryWindow::Find(int32_t number) {
  auto it = controls_.find(number);
  return it == controls_.end() ? nullptr : &it->second;
}

const ControlState* MemoryWindow::Find(int32_t number) const {
  auto it = controls_.find(number);
  return it == controls_.end() ? nullptr : &it->second;
}

void MemoryWindow::AddControl(int32_t number, ControlType type) {
  ControlState s;
  s.type = type;
  // Replaces any existing state whole, so an earlier parent, text or progress is lost and the
  // parent stays at its default.
  controls_[number] = s;
}

int32_t MemoryWindow::CreateControl(ControlType type, int32_t parent) {
  // The map is ordered, so rbegin is the highest number: with controls 1, 2 and 7 the new one is
  // 8, and gaps below the highest are never reused.
  int32_t number = controls_.empty() ? 1 : controls_.rbegin()->first + 1;
  ControlState s;
  s.type = type;
  s.parent = parent;
  controls_[number] = s;
  return number;
}

bool MemoryWindow::DestroyControl(int32_t number) { return controls_.erase(number) > 0; }

bool MemoryWindow::HasControl(int32_t number) const { return Find(number) != nullptr; }

ControlType MemoryWindow::Type(int32_t number) const {
  const ControlState* s = Find(number);
  return s ? s->type : ControlType::kNone;
}

std::string MemoryWindow::Text(int32_t number) const {
  const ControlState* s = Find(number);
  return s ? s->text : std::string();
}

void MemoryWindow::SetText(int32_t number, std::string_view text) {
  if (ControlState* s = Find(number)) s->text = text;
}

int32_t MemoryWindow::Progress(int32_t number) const {
  const ControlState* s = Find(number);
  return s ? s->progress : 0;
}

void MemoryWindow::SetProgress(int32_t number, int32_t value) {
  if (ControlState* s = Find(number)) s->progress = value;
}

int32_t MemoryWindow::RangeLow(int32_t number) const {
  const ControlState* s = Find(number);
  // Reads the default from a fresh ControlState, so an absent control matches a new one.
  return s ? s->range_low : ControlState().range_low;
}

int32_t MemoryWindow::RangeHigh(int32_t number) const {
  const ControlState* s = Find(number);
  return s ? s->range_high : ControlState().range_high;
}

void MemoryWindow::SetRangeLow(int32_t number, int32_t value) {
  if (ControlState* s = Find(number)) s->range_low = value;
}

void MemoryWindow::SetRangeHigh(int32_t number, int32_t value) {
  if (ControlState* s = Find(number)) s->range_high = value;
}

bool MemoryWindow::Hidden(int32_t number) const {
  const ControlState* s = Find(number);
  return s ? s->hidden : false;
}

void MemoryWindow::Hide(int32_t number) {
  if (ControlState* s = Find(number)) s->hidden = true;
}

void MemoryWindow::Unhide(int32_t number) {
  if (ControlState* s = Find(number)) s->hidden = false;
}

bool MemoryWindow::Enabled(int32_t number) const {
  const ControlState* s = Find(number);
  // An absent control reads as enabled, the opposite sense to Hidden.
  return s ? s->enabled : true;
}

void MemoryWindow::Enable(int32_t number) {
  if (ControlState* s = Find(number)) s->enabled = true;
}

void MemoryWindow::Disable(int32_t number) {
  if (ControlState* s = Find(number)) s->enabled = false;
}

ControlPosition MemoryWindow::Position(int32_t number) const {
  const ControlState* s = Find(number);
  return s ? s->position : ControlPosition();
}

void MemoryWindow::SetPosition(int32_t number, const ControlPosition& position) {
  if (ControlState* s = Find(number)) s->position = position;
}

void MemoryWindow::Display(int32_t number) {
  // Copies the state, so later property changes leave the record unchanged, and an absent number
  // records nothing.
  if (const ControlState* s = Find(number)) displays_.push_back(DisplayEvent{number, *s});
}

int MemoryWindow::DisplayCount(int32_t number) const {
  int n = 0;
  // Counts by number only, so a number destroyed and created again adds both controls' displays.
  for (const DisplayEvent& e : displays_) n += e.number == number ? 1 : 0;
  return n;
}

}  // namespace platform
