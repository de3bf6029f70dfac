#include "platform/print/variable_binding.h"

#include "platform/values/picture.h"

namespace platform::print {

int VariableBinding::BindInOrder(const std::vector<VarRef>& variables) {
  const std::vector<const ControlLayout*> controls = layout_.BoundControls();
  if (controls.size() != variables.size()) return 1;
  for (size_t i = 0; i < controls.size(); ++i) by_control_[controls[i]->number] = variables[i];
  return 0;
}

int VariableBinding::Bind(const std::string& use, const VarRef& variable) {
  int bound = 0;
  for (const ControlLayout* c : layout_.BoundControls()) {
    if (c->use == use) {
      by_control_[c->number] = variable;
      ++bound;
    }
  }
  return bound > 0 ? 0 : 1;
}

std::string VariableBinding::ControlText(const ControlLayout& control) {
  auto it = by_control_.find(control.number);
  if (it == by_control_.end() || !it->second.IsBound()) return {};
  std::string text;
  if (control.picture.empty() || FormatPicture(it->second, control.picture, text) != kPictureOk) {
    text = it->second.GetText();
  }
  return text;
}

}  // namespace platform::print
