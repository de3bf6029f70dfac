// The output layer's error service over the platform's error manager. The
// reader's messages are added to the manager when it has none of that
// number, so a program's own wording of a number is kept.
#pragma once

#include "output/error_service.h"
#include "platform/errors/error_manager.h"
#include "platform/errors/error_presenter.h"

namespace platform {
class Dialogs;
}

namespace output {

class PlatformErrorService : public ErrorService {
 public:
  // manager is not owned and must outlive the service.
  explicit PlatformErrorService(platform::ErrorManager& manager);

  void SetFile(std::string_view file) override { manager_.SetFile(file); }
  void SetField(std::string_view field) override { manager_.SetField(field); }
  void SetErrorText(std::string_view text) override { manager_.SetErrorText(text); }
  // The message's severity: 0 notify, 2 error, 3 fatal.
  int Throw(int message) override { return static_cast<int>(manager_.Throw(message)); }

 private:
  platform::ErrorManager& manager_;
};

// Adds the reader's messages (6, 22, 26, 48 to 51) where the manager has none.
void AddOutputMessages(platform::ErrorManager& manager);

// Shows error messages in the dialogs' message box.
class DialogPresenter : public platform::ErrorPresenter {
 public:
  explicit DialogPresenter(platform::Dialogs* dialogs) : dialogs_(dialogs) {}
  void Present(const platform::ErrorPresentation& message) override;

 private:
  platform::Dialogs* dialogs_;
};

}  // namespace output
