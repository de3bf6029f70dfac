// A report binding over program variables: each bound control shows its
// variable formatted by the control's picture.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/print/layout.h"
#include "platform/print/report_binding.h"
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
  const ReportLayout& layout_;
  std::map<int, VarRef> by_control_;
};

}  // namespace platform::print
