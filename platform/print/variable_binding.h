// A report binding over program variables: each bound control shows its
// variable formatted by the control's picture.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/print/layout.h"
#include "platform/print/report_binding.h"
#include "platform/values/picture.h"
#include "platform/values/var_ref.h"

namespace platform::print {

class VariableBinding : public ReportBinding {
 public:
  explicit VariableBinding(const ReportLayout& layout) : layout_(layout) {}

  // Binds variables in the order of the layout's bound controls, as a report
  // is opened with its variable list (the page number control takes its
  // place in the order). Result 0, or 1 when the count differs (nothing is
  // bound then).
  int BindInOrder(const std::vector<VarRef>& variables);
  // Binds every control that uses `use`. Result 0, or 1 when none does.
  int Bind(const std::string& use, const VarRef& variable);

  // The variable formatted by the control's picture; a picture the
  // formatter does not know shows the plain value; an unbound control shows
  // nothing.
  std::string ControlText(const ControlLayout& control) override;

 private:
  // A bound control's variable and its picture, read once: a control is
  // formatted on every band it prints.
  struct Slot {
    VarRef variable;
    std::string picture_text;  // what `picture` was read from
    bool picture_ok = false;
    Picture picture;
  };
  void Assign(const ControlLayout& control, const VarRef& variable);
  static void ReadPicture(const std::string& text, Slot* slot);

  const ReportLayout& layout_;
  std::unordered_map<int, Slot> by_control_;
};

}  // namespace platform::print
