/*
 * Maps layout control numbers to slots that hold a variable and its parsed picture; binding fills
 * the slots, and ControlText formats from them on every band. The picture text is kept beside the
 * parsed result, so a control that brings a different picture is parsed again.
 */
#include "platform/print/variable_binding.h"

#include "platform/values/picture.h"

namespace platform::print {

int VariableBinding::BindInOrder(const std::vector<VarRef>& variables) {
  const std::vector<const ControlLayout*> controls = layout_.BoundControls();
  // Checked before any Assign, so a count mismatch binds nothing.
  if (controls.size() != variables.size()) return 1;
  for (size_t i = 0; i < controls.size(); ++i) Assign(*controls[i], variables[i]);
  return 0;
}

int VariableBinding::Bind(const std::string& use, const VarRef& variable) {
  int bound = 0;
  for (const ControlLayout* c : layout_.BoundControls()) {
    if (c->use == use) {
      Assign(*c, variable);
      ++bound;
    }
  }
  return bound > 0 ? 0 : 1;
}

void VariableBinding::ReadPicture(const std::string& text, Slot* slot) {
  slot->picture_text = text;
  // An empty picture is never parsed and leaves picture_ok false, so the plain value is shown.
  slot->picture_ok = !text.empty() && ParsePicture(text, &slot->picture) == kPictureOk;
}

void VariableBinding::Assign(const ControlLayout& control, const VarRef& variable) {
  // Binding a control again replaces its slot's variable and picture.
  Slot& slot = by_control_[control.number];
  slot.variable = variable;
  ReadPicture(control.picture, &slot);
}

std::string VariableBinding::ControlText(const ControlLayout& control) {
  auto it = by_control_.find(control.number);
  if (it == by_control_.end() || !it->second.variable.IsBound()) return {};
  Slot& slot = it->second;
  // The picture asked for is the one read unless the caller's control says
  // otherwise.
  if (control.picture != slot.picture_text) ReadPicture(control.picture, &slot);
  std::string text;
  if (slot.picture_ok) {
    FormatPicture(slot.variable, slot.picture, text);
  } else {
    text = slot.variable.GetText();
  }
  return text;
}

}  // namespace platform::print
