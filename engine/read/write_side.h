// What the writing half adds to the operation entry, seen from the reading
// half: its operations, its end-of-operation rule, its commit before a
// table's file is released, its driver string switches, its state per file
// and its file properties. The engine's entry point (engine/entry) passes
// the whole engine's implementation; the reading half alone (its fuzz
// targets and tests) uses ReadHalfAlone(), which writes nothing and takes no
// locks. The object is chosen when a table state is made and kept in it, so
// everything the state does later (close, destruction) uses the same half.
#pragma once

#include <cstdint>
#include <string>

#include "engine/read/file_object.h"

namespace engine::read {

class FileContext;

class WriteSide {
 public:
  // Returned by Run and SetProperty for what the reading half serves itself.
  static constexpr int kNotMine = -1;

  virtual ~WriteSide() = default;

  // Runs an operation of the writing half (after the operation check); the
  // error number, or kNotMine.
  virtual int Run(int code, TableState& t, FileObject& file, OperationArgs& args, std::int64_t* value) const;
  // The end of every operation on an open file: decides whether the
  // changes are committed now or later and ends the operation's header
  // validation and lock state. Returns the operation's error (a commit error
  // replaces a success).
  virtual int EndOperation(int code, TableState& t, FileObject& file, int error) const;
  // Commits what the table left pending before its file is released (CLOSE,
  // and a table state dropped while open). 0 or the commit's error.
  virtual int CommitBeforeClose(TableState& t) const;
  // The "/"-separated switches of the driver string at OPEN.
  virtual void ApplyDriverOptions(TableState& t, const std::string& options) const;
  // Attaches the half's state to a physical file opened for the first time.
  virtual void AttachToFile(FileContext& file) const;
  // SET_PROPERTY with index 0: the error number, or kNotMine.
  virtual int SetProperty(int property, TableState& t, FileObject& file, const std::string& value) const;
};

// The reading half on its own: no writes, no locks between processes.
const WriteSide& ReadHalfAlone();

}  // namespace engine::read
