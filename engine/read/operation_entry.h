// The engine's one door: every operation on a table passes through
// Operation(). It serialises callers under the process-wide engine lock,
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
#include <functional>
#include <string>

#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::read {

std::int64_t Operation(int code, FileObject& file, OperationArgs& args);

// Convenience for callers without arguments.
inline std::int64_t Operation(int code, FileObject& file) {
  OperationArgs args;
  return Operation(code, file, args);
}

// The operation codes the driver lists as supported (73 entries) and its
// field type codes.
bool OperationSupported(int code);
bool FieldTypeSupported(int type);

// Operations added by the writing side (ADD, PUT, BUILD, LOCK, transactions,
// SEND...). A handler runs inside the entry like the built-in ones, after
// the operation check; it returns the error number and sets *value.
using OperationHandler =
    std::function<int(TableState& t, FileObject& file, OperationArgs& args, std::int64_t* value)>;
void RegisterOperation(int code, OperationHandler handler);

// The end of every operation on a table state (reads and refused operations
// included): the writing side decides there whether the changes in memory
// are committed now or stay for later, and ends the operation's lock state.
// It returns the operation's error (a commit error replaces a success).
// Without a hook the entry only ends the header validation.
using OperationEndHook = std::function<int(int code, TableState& t, FileObject& file, int error)>;
void SetOperationEndHook(OperationEndHook hook);

// True while the calling thread is inside Operation(): writes started there
// leave their end-of-operation rule to the entry.
bool InsideOperation();

// File-level properties the writing side serves (SET_PROPERTY, index 0).
using PropertySetter = std::function<int(TableState& t, FileObject& file, const std::string& value)>;
void RegisterPropertySetter(int property, PropertySetter setter);

}  // namespace engine::read
