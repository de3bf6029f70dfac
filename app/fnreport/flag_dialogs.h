// Dialogs answered from the command line where a flag gave the answer, and
// by the terminal (or not at all, without a person) where none did. The
// directory of a file named for saving is made when it does not exist.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/dialog.h"

namespace app {

class FlagDialogs : public platform::Dialogs {
 public:
  // `person` answers what the flags leave open; not owned.
  explicit FlagDialogs(platform::Dialogs* person) : person_(person) {}
  // The choice window's answer by item text ("Print", "HTML").
  void SetChoice(std::string text) { choice_ = std::move(text); }
  // The save-file dialog's answer.
  void SetSaveFile(std::string name) { save_file_ = std::move(name); }

  unsigned Message(const platform::MessageRequest& request) override {
    ++messages_;
    return person_->Message(request);
  }
  // Message boxes shown so far (the output writers report through them).
  int MessagesShown() const { return messages_; }
  bool SaveFile(const platform::FileRequest& request, std::string* chosen) override;
  bool OpenFile(const platform::FileRequest& request, std::string* chosen) override {
    return person_->OpenFile(request, chosen);
  }
  bool Choose(const platform::ChoiceRequest& request, int* chosen) override;

 private:
  platform::Dialogs* person_;
  std::optional<std::string> choice_;
  std::optional<std::string> save_file_;
  int messages_ = 0;
};

}  // namespace app
