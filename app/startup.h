// The program's main code: the services every part relies on are set up in
// a fixed order, the report procedure "Main" runs once, and everything is
// torn down again. Whatever the report's outcome, the settings are written
// and the desktop setting is restored. The program's exit code is its own
// (fnreport's tells how the report ended); RunProgram itself returns 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors/error_manager.h"
#include "platform/settings/settings_manager.h"
#include "platform/ui/desktop.h"

namespace app {

inline constexpr const char* kSettingsFileName = "FNReport.INI";

// The program-wide objects (owned by the caller for the life of the process).
struct ProgramServices {
  platform::ErrorManager* errors = nullptr;
  platform::SettingsManager* settings = nullptr;
  platform::Desktop* desktop = nullptr;
  std::string settings_directory;  // empty: the settings manager's default
};

// The parts of the main code that belong to the program.
struct ProgramSteps {
  std::function<void()> init_errors;      // after the error handler is set up
  std::function<void()> init_dictionary;  // tables and relations
  std::function<int32_t()> run_main;      // the procedure "Main"; its RESPONSE
  std::function<void()> thread_end;       // the dictionary shutdown
};

// Runs the main code and the thread end. `trace` (optional) receives the
// steps in the order taken. Returns 0.
int RunProgram(const ProgramServices& services, const ProgramSteps& steps,
               std::vector<std::string>* trace = nullptr);

}  // namespace app
