// Where a report's bound controls get their texts. The report procedure owns
// the variables; it formats each one by the control's picture when the
// engine asks, which is when the band is printed.
#pragma once

#include <functional>
#include <string>

#include "platform/print/layout.h"

namespace platform::print {

class ReportBinding {
 public:
  virtual ~ReportBinding() = default;
  // The text `control` (which has a `use` variable) shows now, formatted by
  // its `picture`.
  virtual std::string ControlText(const ControlLayout& control) = 0;
};

// A binding from a function, for procedures that keep a table of variables.
class FunctionBinding : public ReportBinding {
 public:
  using Fn = std::function<std::string(const ControlLayout&)>;
  explicit FunctionBinding(Fn fn) : fn_(std::move(fn)) {}
  std::string ControlText(const ControlLayout& control) override { return fn_ ? fn_(control) : std::string(); }

 private:
  Fn fn_;
};

}  // namespace platform::print
