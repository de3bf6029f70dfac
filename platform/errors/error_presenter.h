#pragma once

#include <string>
#include <vector>

namespace platform {

// How grave a message is. The error manager returns it to the caller, which
// decides what to do (an access layer, for instance, fails its operation).
enum class Severity : int {
  kNotify = 0,   // information for the user; work goes on
  kWarning = 1,  // something was refused; work goes on
  kError = 2,    // the operation failed
  kFatal = 3,    // the program cannot sensibly go on
};

// A message ready to be shown: every substitution already made.
struct ErrorPresentation {
  int number = 0;
  Severity severity = Severity::kNotify;
  std::string title;
  std::string text;
  std::string procedure;  // the running procedure's name, empty outside one
};

// Where messages go: a message box on a terminal, stderr in batch mode, a
// recorder in tests.
class ErrorPresenter {
 public:
  virtual ~ErrorPresenter() = default;
  virtual void Present(const ErrorPresentation& message) = 0;
};

// Keeps every message it is given, in order.
class RecordingPresenter : public ErrorPresenter {
 public:
  void Present(const ErrorPresentation& message) override { shown.push_back(message); }
  std::vector<ErrorPresentation> shown;
};

}  // namespace platform
