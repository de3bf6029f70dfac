// SEND commands and the switches of a driver string at open time.
//
// A command is recognised by its first letter (D: DecimalCheck; F: FULLBUILD,
// then FLAGS; P: PNMQ, then PNM; T: TCF), then by a case-insensitive
// comparison over exactly the option name's length; what follows may assign
// (blanks, "=", blanks, then the value to the end of the text). The answer
// is always the value before the assignment. REGISTER and IMPORTFILE are
// compared with the whole command text exactly, first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/read/table_state.h"

namespace engine::write {

// Runs one SEND command; *error gets 0, or 37 for IMPORTFILE.
std::string Send(read::TableState& t, const std::string& command, int* error);

// The open-time scan: every "/" starts a switch; the text from the next
// character to the end of the driver string goes to Send, whose answer is
// dropped (so TCF takes everything after its "=").
void ApplyOpenSwitches(read::TableState& t, const std::string& driver_string);

// PNMQ's list: the value names a list registered here; each table name is
// appended to it. Returns the number to put in the command.
std::uint64_t RegisterNameList(std::function<void(const std::string&)> append);
void UnregisterNameList(std::uint64_t id);

// The message box of IMPORTFILE (text, caption); replaceable by the platform.
std::function<void(const std::string&, const std::string&)>& EngineMessageBox();

// The engine's driver descriptor, whose address REGISTER answers.
struct DriverDescriptor {
  const char* name;
  const char* trace_name;
};
const DriverDescriptor& Driver();

}  // namespace engine::write
