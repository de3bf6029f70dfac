// What `rvk send` accepts: the driver commands by name, and values that
// parse and fit, checked before the file is opened (a refused command
// leaves the file as it was).
#pragma once

#include <string>

namespace rvk {

// True when `command` ("FLAGS=12", "PNM=", "DecimalCheck") may be sent;
// otherwise false with `problem` naming what is accepted.
bool CheckSendCommand(const std::string& command, std::string* problem);

}  // namespace rvk
