// The error service the output layer reports through: messages by number,
// with %File, %Field and %ErrorText substituted. The value Throw returns is
// the caller's result (non-zero stops the page and the export).
#pragma once

#include <string_view>

namespace output {

// Message numbers of the metafile reader.
enum OutputMessage : int {
  kMsgCloseFailed = 6,        // "File %File could not be closed.  Error: %ErrorText."
  kMsgReadFailed = 22,        // "Get next record from file %File failed."
  kMsgOpenFailed = 26,        // "File %File could not be opened.  Error: %ErrorText."
  kMsgQueueAddFailed = 48,    // "Adding record to queue failed. Parsing %File."
  kMsgNotWmf = 49,            // "The File %File is not a valid WMF file."
  kMsgInvalidControl = 50,    // "Invalid %Field control found. Parsing %File."
  kMsgMissingId = 51,         // "Cannot find %Field id. Parsing %File."
};

class ErrorService {
 public:
  virtual ~ErrorService() = default;
  virtual void SetFile(std::string_view file) = 0;
  virtual void SetField(std::string_view field) = 0;
  virtual void SetErrorText(std::string_view text) = 0;
  virtual int Throw(int message) = 0;
};

struct MessageText {
  std::string_view title;
  std::string_view text;
};

// Title and text of one of the messages above; empty for other numbers.
MessageText OutputMessageText(int message);

}  // namespace output
