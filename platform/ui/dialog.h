// The window system's standard dialogs: message box, save-file and open-file
// dialogs, and a list dialog choosing one of several items.
//
// Dialogs is the interface the program talks to; ScriptedDialogs answers from
// a script given in advance (batch flags and tests) and TerminalDialogs asks
// a person at a terminal.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Message box buttons, combinable; Message() returns the one pressed.
enum MessageButton : unsigned {
  kButtonOk = 1,
  kButtonYes = 2,
  kButtonNo = 4,
  kButtonCancel = 8,
  kButtonAbort = 16,
  kButtonRetry = 32,
  kButtonIgnore = 64,
};

// In message texts "|" starts a new line.
struct MessageRequest {
  std::string title;
  std::string text;
  std::string icon;
  unsigned buttons = kButtonOk;
  unsigned default_button = kButtonOk;
};

enum FileDialogOption : unsigned {
  kFileSave = 1,        // asks for a file to write
  kFileKeepDir = 2,     // the program's current directory stays as it was
  kFileLongNames = 4,   // names are not cut to 8.3
};

// filter: pairs of description and pattern joined by "|", e.g.
// "HTM|*.HTM|All|*.*".
struct FileRequest {
  std::string title;
  std::string filter;
  std::string file_name;  // initial contents of the name field
  unsigned options = 0;
};

struct ChoiceItem {
  std::string icon;
  std::string text;
};

// Where things stand in a choice window (dialog units); all zero when the
// caller leaves the arrangement to the backend.
struct DialogBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const DialogBox&) const = default;
};

struct ChoiceLayout {
  std::vector<DialogBox> items;  // one per item
  DialogBox ok;
  DialogBox cancel;
  int width = 0;
  int height = 0;
};

struct ChoiceRequest {
  std::string title;
  std::vector<ChoiceItem> items;
  int selected = 1;  // 1-based item chosen when the user just confirms
  ChoiceLayout layout;
  std::string ok_text = "&OK";
  std::string ok_icon;
  std::string cancel_text = "&Cancel";
  std::string cancel_icon;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual unsigned Message(const MessageRequest& request) = 0;
  // true with the chosen name, false when cancelled
  virtual bool SaveFile(const FileRequest& request, std::string* chosen) = 0;
  virtual bool OpenFile(const FileRequest& request, std::string* chosen) = 0;
  // true with the 1-based item chosen, false when cancelled
  virtual bool Choose(const ChoiceRequest& request, int* chosen) = 0;
};

// "|" line breaks of a message text turned into newlines.
std::string MessageLines(const std::string& text);

}  // namespace platform
