/*
 * Implements the dialogs over three streams. A message box prints its title and text, then asks
 * for a button by name or first letter, but only when a person answers and more than one button is
 * offered. File and choice dialogs ask for one trimmed line at a time. Without a person nothing is
 * read: messages go to the error stream and return their single offered button or the request's
 * default, while file and choice dialogs return false at once. End of input counts as a cancel in
 * every dialog.
 */
#include "platform/ui/dialog_terminal.h"

#include <unistd.h>

#include <cctype>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct ButtonName {
  unsigned button;
  const char* name;
};
// The order of this table is the order of the buttons in the prompt: a request offering Yes, No
// and Cancel shows "[Yes/No/Cancel] ".
constexpr ButtonName kButtons[] = {
    {kButtonOk, "OK"},       {kButtonYes, "Yes"},     {kButtonNo, "No"},
    {kButtonCancel, "Cancel"}, {kButtonAbort, "Abort"}, {kButtonRetry, "Retry"},
    {kButtonIgnore, "Ignore"},
};

// An all-blank line becomes empty, which callers treat as taking the default.
std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Each byte is lowered as unsigned char, because std::tolower is undefined for negative char
// values.
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

TerminalDialogs::TerminalDialogs(std::istream& in, std::ostream& out, std::ostream& err,
                                 bool interactive)
    : in_(in), out_(out), err_(err), interactive_(interactive) {}

TerminalDialogs TerminalDialogs::ForStdio() {
  return TerminalDialogs(std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1);
}

// Returns false on end of input or stream failure, and callers treat that as a cancel. Otherwise
// the line comes back trimmed.
bool TerminalDialogs::AskLine(const std::string& prompt, std::string* line) {
  out_ << prompt << std::flush;
  if (!std::getline(in_, *line)) return false;  // end of input: cancelled
  *line = Trim(*line);
  return true;
}

unsigned TerminalDialogs::Message(const MessageRequest& request) {
  std::ostream& to = interactive_ ? out_ : err_;
  to << request.title << ": " << MessageLines(request.text) << "\n";
  std::vector<ButtonName> offered;
  for (const ButtonName& b : kButtons) {
    if ((request.buttons & b.button) != 0) offered.push_back(b);
  }
  // With no person, or with zero or one buttons offered, nothing is read: the only offered button
  // wins, and with none offered the request's default is returned.
  if (!interactive_ || offered.size() <= 1) {
    return offered.size() == 1 ? offered[0].button : request.default_button;
  }
  std::string prompt = "[";
  for (size_t i = 0; i < offered.size(); ++i) {
    if (i != 0) prompt += "/";
    prompt += offered[i].name;
  }
  prompt += "] ";
  // An answer that matches no button just repeats the prompt, with no message.
  for (;;) {
    std::string line;
    if (!AskLine(prompt, &line)) return request.default_button;
    if (line.empty()) return request.default_button;
    for (const ButtonName& b : offered) {
      // The full name or its first letter is accepted, case ignored, so "n", "No" and "NO" all
      // pick No.
      if (EqualsIgnoreCase(line, b.name) ||
          (line.size() == 1 && std::tolower(static_cast<unsigned char>(line[0])) ==
                                   std::tolower(static_cast<unsigned char>(b.name[0])))) {
        return b.button;
      }
    }
  }
}

bool TerminalDialogs::AskFile(const FileRequest& request, std::string* chosen) {
  if (!interactive_) return false;
  out_ << request.title << "\n";
  std::string prompt = "File name";
  if (!request.file_name.empty()) prompt += " [" + request.file_name + "]";
  prompt += " (empty to cancel): ";
  std::string line;
  if (!AskLine(prompt, &line)) return false;
  // Empty input takes the suggested file name, so the dialog cancels only when there is no
  // suggestion either.
  if (line.empty()) line = request.file_name;
  if (line.empty()) return false;
  *chosen = line;
  return true;
}

bool TerminalDialogs::SaveFile(const FileRequest& request, std::string* chosen) {
  return AskFile(request, chosen);
}

bool TerminalDialogs::OpenFile(const FileRequest& request, std::string* chosen) {
  return AskFile(request, chosen);
}

bool TerminalDialogs::Choose(const ChoiceRequest& request, int* chosen) {
  if (!interactive_ || request.items.empty()) return false;
  out_ << request.title << "\n";
  for (size_t i = 0; i < request.items.size(); ++i) {
    out_ << "  " << (i + 1) << ". " << request.items[i].text << "\n";
  }
  // The default shown is request.selected; choice numbers count from 1.
  std::string prompt = "Choice [" + std::to_string(request.selected) + "] (c to cancel): ";
  for (;;) {
    std::string line;
    if (!AskLine(prompt, &line)) return false;
    if (line.empty()) {
      *chosen = request.selected;
      return true;
    }
    if (EqualsIgnoreCase(line, "c") || EqualsIgnoreCase(line, "cancel")) return false;
    int n = 0;
    // Text that is not a number leaves n at 0, which fails the range check and falls through to
    // matching the item's text. std::stoi takes a leading number, so "2x" picks item 2.
    try {
      n = std::stoi(line);
    } catch (...) {
      n = 0;
    }
    if (n >= 1 && n <= static_cast<int>(request.items.size())) {
      *chosen = n;
      return true;
    }
    // also accept the item's text ("HTML")
    for (size_t i = 0; i < request.items.size(); ++i) {
      if (EqualsIgnoreCase(line, request.items[i].text)) {
        *chosen = static_cast<int>(i + 1);
        return true;
      }
    }
    out_ << "Please enter a number from 1 to " << request.items.size() << ".\n";
  }
}

}  // namespace platform
