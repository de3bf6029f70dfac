/*
 * Keeps numbered message templates and turns a number into a finished presentation. Prepare looks
 * the number up, falls back to kMsgUnknown, fills the markers from the file, field, error text and
 * error code set last, and adds the procedure name; Throw then releases reader leases and passes
 * the result to the presenter. Substitution values stay set between calls, so a message shows
 * whatever an earlier Set call left unless ThrowFile or ThrowMessage overwrites it first.
 */
#include "platform/errors/error_manager.h"

#include "engine/entry/entry.h"
#include "platform/errors/error_texts.h"

namespace platform {

ErrorManager::ErrorManager() {
  AddMessage(kMsgUnknown, "Error", "No text is available for this message.", Severity::kError);
  AddMessage(kMsgFileError, "File Error", "%ErrorText (%ErrorCode) accessing %File.", Severity::kError);
  AddMessage(kMsgOpenFailed, "File Error", "Unable to open %File: %ErrorText (%ErrorCode).", Severity::kError);
  AddMessage(kMsgNoRecords, "No Records", "There are no records available to process.", Severity::kNotify);
  AddMessage(kMsgRangeError, "Range Error", "%Field must be in the range %ErrorText.", Severity::kWarning);
  AddMessage(kMsgCorruptFile, "File Error", "Possible data corruption in file %File (%ErrorText).",
             Severity::kError);
}

void ErrorManager::AddMessage(int number, std::string title, std::string text, Severity severity) {
  // Assigning into the map means a second AddMessage for the same number replaces the first, so
  // callers can override the defaults set in the constructor.
  messages_[number] = ErrorMessage{std::move(title), std::move(text), severity};
}

const ErrorMessage* ErrorManager::FindMessage(int number) const {
  auto it = messages_.find(number);
  return it == messages_.end() ? nullptr : &it->second;
}

void ErrorManager::SetErrorCode(int error_number) {
  error_code_ = error_number;
  // Code and text are set together so %ErrorCode and %ErrorText agree: 2 gives code 2 with "File
  // Not Found".
  error_text_ = ErrorText(error_number);
}

std::string ErrorManager::Substitute(std::string_view text) const {
  struct Marker {
    std::string_view name;
    std::string value;
  };
  const Marker markers[] = {{"%ErrorText", error_text_},
                            {"%ErrorCode", std::to_string(error_code_)},
                            {"%Field", field_},
                            {"%File", file_}};
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '%') {
      for (const Marker& m : markers) {
        // substr stops at the end of the text, so a marker cut short there does not match; a '%'
        // not followed by a known name is copied as it is.
        if (text.substr(i, m.name.size()) == m.name) {
          out += m.value;
          i += m.name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

ErrorPresentation ErrorManager::Prepare(int number) const {
  ErrorPresentation p;
  const ErrorMessage* m = FindMessage(number);
  if (m == nullptr) {
    // The constructor adds kMsgUnknown and nothing removes messages, so this lookup finds it;
    // number 77 gives "Message 77: No text is available for this message." with p.number still 77.
    m = FindMessage(kMsgUnknown);
    p.text = "Message " + std::to_string(number) + ": ";
  }
  p.number = number;
  p.severity = m->severity;
  p.title = Substitute(m->title);
  p.text += Substitute(m->text);
  p.procedure = procedure_;
  return p;
}

Severity ErrorManager::Throw(int number) {
  ErrorPresentation p = Prepare(number);
  // A message may wait for its answer: no reader lock waits with it.
  engine::entry::ReleaseReaderLeases();
  // Without a presenter nothing is shown, but the severity is still returned.
  if (presenter_ != nullptr) presenter_->Present(p);
  return p.severity;
}

Severity ErrorManager::ThrowFile(int error_number, std::string_view file) {
  SetFile(file);
  SetErrorCode(error_number);
  return Throw(kMsgFileError);
}

Severity ErrorManager::ThrowMessage(int number, std::string_view error_text) {
  SetErrorText(error_text);
  return Throw(number);
}

}  // namespace platform
