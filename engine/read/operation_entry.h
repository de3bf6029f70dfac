// The engine's one door: every operation on a table passes through
// RunOperation(). It serialises callers under the process-wide engine lock,
// creates the table state on first use, repeats a remembered corruption,
// applies the operation check to the state flags word, runs the operation
// (damage found anywhere below unwinds back here as error 90 with the
// internal code), updates the state flags and publishes the error.
//
// The operation's error number goes to file.errors.error (0 = success); the
// return value is the operation's answer (counts, pointers, end tests).
// String results are returned in args.result.
#pragma once

#include <cstdint>
#include <string>

#include "engine/read/file_object.h"
#include "engine/read/table_state.h"
#include "engine/read/write_side.h"

namespace engine::read {

// Runs one operation with `side` as the writing half of a table state made
// now (a state keeps the half it was made with). Programs reach this through
// the engine's entry point (engine/entry/entry.h), which passes the whole
// engine.
std::int64_t RunOperation(const WriteSide& side, int code, FileObject& file, OperationArgs& args);

// The reading half alone, for its own tests and fuzz targets: nothing is
// written and no lock between processes is taken.
inline std::int64_t ReadOperation(int code, FileObject& file, OperationArgs& args) {
  return RunOperation(ReadHalfAlone(), code, file, args);
}
inline std::int64_t ReadOperation(int code, FileObject& file) {
  OperationArgs args;
  return ReadOperation(code, file, args);
}

// The operation codes the driver lists as supported (73 entries) and its
// field type codes.
bool OperationSupported(int code);
bool FieldTypeSupported(int type);

// True while the calling thread is inside an operation: writes started there
// leave their end-of-operation rule to the entry.
bool InsideOperation();

}  // namespace engine::read
