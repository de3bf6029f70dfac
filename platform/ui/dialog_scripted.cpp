/*
 * Answers dialogs from queues of scripted answers, taking one answer per dialog in call order.
 * Every dialog shown is logged, along with whether an answer was taken. An empty queue gives the
 * default button for messages and a cancel for file and choice dialogs.
 */
#include "platform/ui/dialog_scripted.h"

namespace platform {

std::string MessageLines(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '|') c = '\n';
  }
  return out;
}

unsigned ScriptedDialogs::Message(const MessageRequest& request) {
  Shown shown{Kind::kMessage, request.title, request.text};
  // With no scripted answer, the request's default button is returned.
  unsigned button = request.default_button;
  if (!messages_.empty()) {
    button = messages_.front();
    messages_.pop_front();
    shown.answered = true;
  }
  log_.push_back(std::move(shown));
  return button;
}

// Shared by SaveFile and OpenFile, each with its own queue. The kCancel answer is consumed but
// returns false, and *chosen is written only on success.
bool ScriptedDialogs::File(Kind kind, const FileRequest& request,
                           std::deque<std::string>& answers, std::string* chosen) {
  Shown shown{kind, request.title, request.filter};
  bool ok = false;
  if (!answers.empty()) {
    std::string answer = std::move(answers.front());
    answers.pop_front();
    shown.answered = true;
    if (answer != kCancel) {
      *chosen = std::move(answer);
      ok = true;
    }
  }
  log_.push_back(std::move(shown));
  return ok;
}

bool ScriptedDialogs::SaveFile(const FileRequest& request, std::string* chosen) {
  return File(Kind::kSaveFile, request, save_files_, chosen);
}

bool ScriptedDialogs::OpenFile(const FileRequest& request, std::string* chosen) {
  return File(Kind::kOpenFile, request, open_files_, chosen);
}

bool ScriptedDialogs::Choose(const ChoiceRequest& request, int* chosen) {
  std::string items;
  for (const ChoiceItem& item : request.items) {
    // Item texts are joined with | for the log entry.
    if (!items.empty()) items += "|";
    items += item.text;
  }
  Shown shown{Kind::kChoose, request.title, items, request.selected};
  bool ok = false;
  if (!choices_.empty()) {
    int answer = choices_.front();
    choices_.pop_front();
    shown.answered = true;
    // An answer outside the list counts as a cancel, as a closed window would.
    if (answer >= 1 && answer <= static_cast<int>(request.items.size())) {
      *chosen = answer;
      ok = true;
    }
  }
  log_.push_back(std::move(shown));
  return ok;
}

}  // namespace platform
