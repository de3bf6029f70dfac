/*
 * Registers the reader's message numbers with a platform error manager. PlatformErrorService does
 * this at construction, so Throw finds every one of those numbers. DialogPresenter passes each
 * presented error to the dialogs' message box.
 */
#include "output/platform_error_service.h"

#include "platform/ui/dialog.h"

namespace output {

void AddOutputMessages(platform::ErrorManager& manager) {
  for (int number : {kMsgCloseFailed, kMsgReadFailed, kMsgOpenFailed, kMsgQueueAddFailed,
                     kMsgNotWmf, kMsgInvalidControl, kMsgMissingId}) {
    // A number the manager already knows keeps its existing wording.
    if (manager.FindMessage(number) != nullptr) continue;
    MessageText m = OutputMessageText(number);
    // Every one of them ends the page and with it the export.
    manager.AddMessage(number, std::string(m.title), std::string(m.text),
                       platform::Severity::kError);
  }
}

PlatformErrorService::PlatformErrorService(platform::ErrorManager& manager) : manager_(manager) {
  AddOutputMessages(manager_);
}

void DialogPresenter::Present(const platform::ErrorPresentation& message) {
  // Without dialogs, the message is dropped.
  if (dialogs_ == nullptr) return;
  platform::MessageRequest request;
  request.title = message.title;
  request.text = message.text;
  request.icon = "ERROR";
  dialogs_->Message(request);
}

}  // namespace output
