// The driver string builder's window on this platform: the engine's
// DriverStringBuilder with a form that a person fills in at a terminal or
// that a script answers. Parse problems of the incoming driver string are
// shown as message boxes, the "..." button opens the file dialog for the
// transaction control file, Help shows the help topic.
#pragma once

#include <cstddef>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace platform {

// One thing done in the window.
struct BuilderAction {
  enum Kind { kSetTcf, kSetCheck, kLookup, kHelp, kOk, kCancel } kind = kCancel;
  std::string text;    // kSetTcf: the entry's new text
  bool check = false;  // kSetCheck: ticked or not
};

class BuilderForm {
 public:
  virtual ~BuilderForm() = default;
  // The next action with the window showing these values; nullopt when the
  // window is closed (a cancel).
  virtual std::optional<BuilderAction> Next(const std::string& tcf, bool check) = 0;
};

// Actions given in advance; when they run out the window is closed.
class ScriptedBuilderForm : public BuilderForm {
 public:
  void Add(BuilderAction a) { actions_.push_back(std::move(a)); }
  std::optional<BuilderAction> Next(const std::string& tcf, bool check) override;
  // The values the window showed at each step.
  struct Shown {
    std::string tcf;
    bool check;
  };
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  std::deque<BuilderAction> actions_;
  std::vector<Shown> shown_;
};

// The window at a terminal: the values, then a command line:
//   t NAME  set the transaction control file (t alone clears it)
//   c       tick or untick "Check Decimal Places"
//   l       look the file up     h  help     ?  the tips
//   o       OK                   x  Cancel (also the end of input)
class TerminalBuilderForm : public BuilderForm {
 public:
  TerminalBuilderForm(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  std::optional<BuilderAction> Next(const std::string& tcf, bool check) override;

 private:
  std::istream& in_;
  std::ostream& out_;
};

// Runs the builder modally over `buffer` (capacity in bytes, terminator
// included). Returns 1 when OK was pressed (the buffer holds the new driver
// string), 0 on Cancel or close (the buffer unchanged).
int RunDriverStringBuilder(Dialogs& dialogs, BuilderForm& form, std::size_t capacity, std::string* buffer);

}  // namespace platform
