#pragma once

#include <string>
#include <string_view>

#include "platform/errors/error_texts.h"
#include "platform/files/record_source.h"

namespace platform {

// Engine operations a source issued since it was made, by kind: what one
// walk costs in calls through the operation entry.
struct OperationCounts {
  long long set = 0;       // SET by key or in record order
  long long next = 0;      // NEXT
  long long previous = 0;  // PREVIOUS
  long long get = 0;       // GET by key
  // What the operations above cost the table's file outside its page cache:
  // header locks taken (fully shared files: a lock and an unlock each),
  // headers and pages read from the file.
  long long header_locks = 0;
  long long header_reads = 0;
  long long page_reads = 0;
  // When sampling is on: the operations timed and their thread CPU seconds.
  long long timed = 0;
  double timed_seconds = 0;
  long long Total() const { return set + next + previous + get; }
  OperationCounts& operator+=(const OperationCounts& o) {
    set += o.set;
    next += o.next;
    previous += o.previous;
    get += o.get;
    header_locks += o.header_locks;
    header_reads += o.header_reads;
    page_reads += o.page_reads;
    timed += o.timed;
    timed_seconds += o.timed_seconds;
    return *this;
  }
};

// What a source tells about its last failure, for the access layer's
// messages: where it happened (the engine's file name; the server table and
// server) and its own text (the engine's internal code of damage; the
// server's message).
struct SourceError {
  int error = 0;  // the last operation's error number (0 success)
  std::string location;
  std::string text;
  bool damage = false;  // text is an internal code of damage found in a file
  // The same failure was already answered through another table (a server
  // lost for all its tables): the access layer does not tell it again.
  bool repeated = false;
};

// A declared table that is opened and closed: the table engine's
// (EngineSource) or a database server's (PostgresSource).
class TableSource : public RecordSource {
 public:
  // Returns the error number; a failure leaves the table closed.
  virtual int Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // A driver command; a source without the engine's driver ignores it.
  virtual int Send(std::string_view /*command*/) { return kErrNone; }
  virtual SourceError LastError() const = 0;

  // Open mode (the engine's access and share bits); ignored without one.
  virtual void SetOpenMode(int /*mode*/) {}
  // The operations issued so far and their timing (engine sources count them).
  virtual OperationCounts Operations() const { return {}; }
  virtual void SampleOperationTimes(int /*every*/) {}
};

}  // namespace platform
