// Dialogs answered from a script: each kind of dialog takes the next answer
// queued for it. A dialog without a queued answer is cancelled (a message
// box gets its default button). Every dialog shown is kept in the log.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace platform {

class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind { kMessage, kSaveFile, kOpenFile, kChoose };
  struct Shown {
    Kind kind;
    std::string title;
    std::string text;  // message text, file filter, or the items joined by "|"
    int selected = 0;  // preselected item of a choice
    bool answered = false;
  };

  void AnswerMessage(unsigned button) { messages_.push_back(button); }
  void AnswerSaveFile(std::string name) { save_files_.push_back(std::move(name)); }
  void AnswerOpenFile(std::string name) { open_files_.push_back(std::move(name)); }
  void AnswerChoice(int item) { choices_.push_back(item); }
  // A cancel answer for the file and choice dialogs.
  void CancelNextSaveFile() { save_files_.push_back(kCancel); }
  void CancelNextChoice() { choices_.push_back(0); }

  unsigned Message(const MessageRequest& request) override;
  bool SaveFile(const FileRequest& request, std::string* chosen) override;
  bool OpenFile(const FileRequest& request, std::string* chosen) override;
  bool Choose(const ChoiceRequest& request, int* chosen) override;

  const std::vector<Shown>& log() const { return log_; }

 private:
  static inline const std::string kCancel = std::string("\0cancel", 7);
  bool File(Kind kind, const FileRequest& request, std::deque<std::string>& answers,
            std::string* chosen);

  std::deque<unsigned> messages_;
  std::deque<std::string> save_files_;
  std::deque<std::string> open_files_;
  std::deque<int> choices_;
  std::vector<Shown> log_;
};

}  // namespace platform
