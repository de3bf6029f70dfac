#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/errors/error_presenter.h"

namespace platform {

// Message numbers of the error manager. Engine and queue error numbers
// (error_texts.h) are not message numbers: they reach the user through
// kMsgFileError / kMsgOpenFailed with their text in %ErrorText.
constexpr int kMsgFileError = 1;      // "File Error": an operation on %File failed
constexpr int kMsgOpenFailed = 2;     // "File Error": %File could not be opened
constexpr int kMsgNoRecords = 3;      // "No Records"
constexpr int kMsgRangeError = 4;     // "Range Error": %Field outside %ErrorText
constexpr int kMsgCorruptFile = 5;    // "File Error": damage found in %File
constexpr int kMsgUnknown = 0;        // shown for a number without a message

struct ErrorMessage {
  std::string title;
  std::string text;
  Severity severity = Severity::kError;
};

// The error manager: messages by number, each with a title, a text and a
// severity. Before a message is shown, these markers in title and text are
// replaced: %File (the file name set last), %Field (the field name set last),
// %ErrorText (the error text set last), %ErrorCode (the error number set
// last). Replacement is one pass over the message, so values that contain
// markers themselves are shown as they are. The running procedure's name
// travels with every message.
class ErrorManager {
 public:
  ErrorManager();

  // The presenter is not owned; null discards messages (they still return
  // their severity).
  void SetPresenter(ErrorPresenter* presenter) { presenter_ = presenter; }

  // Adds or replaces a message.
  void AddMessage(int number, std::string title, std::string text, Severity severity);
  // The message of a number, or null.
  const ErrorMessage* FindMessage(int number) const;

  void SetFile(std::string_view name) { file_ = name; }
  void SetField(std::string_view name) { field_ = name; }
  void SetErrorText(std::string_view text) { error_text_ = text; }
  // Sets %ErrorCode and %ErrorText from an engine/queue error number.
  void SetErrorCode(int error_number);
  void SetProcedureName(std::string_view name) { procedure_ = name; }
  const std::string& ProcedureName() const { return procedure_; }

  // Shows message `number` with the current substitutions; returns its
  // severity. An unknown number shows kMsgUnknown naming the number.
  Severity Throw(int number);
  // Sets %File and the error number, then shows kMsgFileError.
  Severity ThrowFile(int error_number, std::string_view file);
  // Sets %ErrorText, then shows `number`.
  Severity ThrowMessage(int number, std::string_view error_text);

  // Title and text of `number` after substitution (what Throw would show).
  ErrorPresentation Prepare(int number) const;

 private:
  std::string Substitute(std::string_view text) const;

  std::map<int, ErrorMessage> messages_;
  ErrorPresenter* presenter_ = nullptr;
  std::string file_;
  std::string field_;
  std::string error_text_;
  int error_code_ = 0;
  std::string procedure_;
};

}  // namespace platform
