/*
 * Connects the engine's DriverStringBuilder to this platform. A BuilderForm supplies one action at
 * a time, taken from a queue or from a terminal command line. RunDriverStringBuilder applies each
 * action to the builder's TCF and CDD until OK, Cancel or a closed form. Parse messages from the
 * builder, file lookups and help all go through the given Dialogs.
 */
#include "platform/ui/driver_string_dialog.h"

#include <istream>
#include <ostream>

#include "engine/write/driver_string_builder.h"

namespace platform {
namespace {

using engine::write::BuilderClose;
using engine::write::DriverStringBuilder;

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Tips are lines joined by CR LF; a terminal wants plain newlines.
std::string Lines(const std::string& tip) {
  // Drops every '\r', so "a\r\nb" prints as "a" and "b" on two lines.
  std::string out;
  for (char c : tip)
    if (c != '\r') out += c;
  return out;
}

}  // namespace

std::optional<BuilderAction> ScriptedBuilderForm::Next(const std::string& tcf, bool check) {
  // The values are recorded even when no action is left, so shown() also holds the step at which
  // the window closed.
  shown_.push_back({tcf, check});
  if (actions_.empty()) return std::nullopt;
  BuilderAction a = std::move(actions_.front());
  actions_.pop_front();
  return a;
}

std::optional<BuilderAction> TerminalBuilderForm::Next(const std::string& tcf, bool check) {
  out_ << engine::write::kBuilderTitle << "\n"
       << "  Transaction Control File: [" << tcf << "]\n"
       << "  [" << (check ? 'x' : ' ') << "] Check Decimal Places\n"
       << "t NAME: file   c: check box   l: look up   o: OK   x: Cancel   h: Help   ?: tips\n> " << std::flush;
  std::string line;
  while (std::getline(in_, line)) {
    line = Trim(line);
    BuilderAction a;
    // Only the first character picks the command, so "ok" acts as "o". An empty line gives an
    // empty command and is reported as unknown.
    const std::string command = line.substr(0, 1);
    if (command == "t") {
      a.kind = BuilderAction::kSetTcf;
      // The rest of the line, trimmed, is the name; "t" alone yields empty text, which clears the
      // file.
      a.text = Trim(line.substr(1));
      return a;
    }
    if (command == "c") {
      a.kind = BuilderAction::kSetCheck;
      // The tick is toggled relative to the value the window showed.
      a.check = !check;
      return a;
    }
    if (command == "l") return BuilderAction{BuilderAction::kLookup, "", false};
    if (command == "h") return BuilderAction{BuilderAction::kHelp, "", false};
    if (command == "o") return BuilderAction{BuilderAction::kOk, "", false};
    if (command == "x") return BuilderAction{BuilderAction::kCancel, "", false};
    // "?" and unknown commands return nothing: they print, reprompt and read the next line.
    if (command == "?")
      out_ << "Transaction Control File:\n" << Lines(engine::write::BuilderTip(1)) << "\n\nCheck Decimal Places:\n"
           << Lines(engine::write::BuilderTip(2)) << "\n";
    else
      out_ << "unknown command \"" << line << "\"\n";
    out_ << "> " << std::flush;
  }
  return std::nullopt;  // end of input: the window is closed
}

int RunDriverStringBuilder(Dialogs& dialogs, BuilderForm& form, std::size_t capacity, std::string* buffer) {
  auto message = [&dialogs](const std::string& text) {
    MessageRequest m;
    m.title = engine::write::kBuilderTitle;
    m.text = text;
    m.icon = "exclamation";
    dialogs.Message(m);
  };
  // The builder is created here and released after Run. Its message callback shows its problems as
  // exclamation message boxes.
  DriverStringBuilder* builder = DriverStringBuilder::Create(message);
  auto run_form = [&](DriverStringBuilder& b) {
    for (;;) {
      // A CDD of any non-zero value shows as ticked.
      const std::optional<BuilderAction> a = form.Next(b.TCF, b.CDD != 0);
      if (!a) return BuilderClose::kCancel;
      switch (a->kind) {
        case BuilderAction::kSetTcf:
          // The entry takes at most 255 characters.
          b.TCF = a->text.substr(0, DriverStringBuilder::kTcfCapacity - 1);
          break;
        case BuilderAction::kSetCheck: b.CDD = a->check ? 1 : 0; break;
        case BuilderAction::kLookup: {
          FileRequest r;
          r.title = engine::write::kLookupTitle;
          r.filter = engine::write::kLookupFilter;
          r.file_name = b.TCF;
          std::string chosen;
          // The lookup suggests the current TCF; a cancelled file dialog leaves TCF unchanged, and
          // a chosen name is cut to the same length as a typed one.
          if (dialogs.OpenFile(r, &chosen)) b.TCF = chosen.substr(0, DriverStringBuilder::kTcfCapacity - 1);
          break;
        }
        case BuilderAction::kHelp: {
          MessageRequest m;
          m.title = "Help";
          m.text = std::string("Help topic ") + engine::write::kBuilderHelpTopic;
          dialogs.Message(m);
          break;
        }
        case BuilderAction::kOk: return BuilderClose::kOk;
        case BuilderAction::kCancel: return BuilderClose::kCancel;
      }
    }
  };
  const int result = builder->Run(capacity, buffer, run_form);
  builder->Release();
  return result;
}

}  // namespace platform
