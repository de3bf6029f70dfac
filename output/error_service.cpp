/*
 * Gives the title and text of each metafile-reader message by number, with the text still holding
 * its %File, %Field or %ErrorText placeholders for the error service to fill.
 */
#include "output/error_service.h"

namespace output {

MessageText OutputMessageText(int message) {
  switch (message) {
    case kMsgCloseFailed:
      return {"File Access Error", "File %File could not be closed.  Error: %ErrorText."};
    case kMsgReadFailed:
      return {"WMF Parser Error", "Get next record from file %File failed."};
    case kMsgOpenFailed:
      return {"File Access Error", "File %File could not be opened.  Error: %ErrorText."};
    case kMsgQueueAddFailed:
      return {"WMF Parser Error", "Adding record to queue failed. Parsing %File."};
    case kMsgNotWmf:
      return {"WMF Parser Error", "The File %File is not a valid WMF file."};
    case kMsgInvalidControl:
      return {"WMF Parser Error", "Invalid %Field control found. Parsing %File."};
    case kMsgMissingId:
      return {"WMF Parser Error", "Cannot find %Field id. Parsing %File."};
    // Any other number gives an empty title and an empty text, so an unknown message is recognised
    // by its empty views.
    default:
      return {};
  }
}

}  // namespace output
