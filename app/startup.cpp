/*
 * Runs the program's fixed sequence: the error setup, the settings file, the dictionary, the
 * desktop's full-window dragging, Main, the settings write, the desktop restore and the thread
 * end. Each callback is optional, and an empty one is skipped, but its step is still noted in
 * `trace`. The return value of `run_main` is not used.
 */
#include "app/startup.h"

namespace app {

int RunProgram(const ProgramServices& services, const ProgramSteps& steps, std::vector<std::string>* trace) {
  auto note = [trace](const char* step) {
    if (trace != nullptr) trace->emplace_back(step);
  };
  platform::ErrorManager& errors = *services.errors;
  errors.SetProcedureName("");
  if (steps.init_errors) steps.init_errors();
  note("errors");

  // An unreadable settings file leaves the settings empty; the report still
  // runs, but the user hears why the window positions are not kept.
  if (const int r = services.settings->Init(kSettingsFileName, services.settings_directory); r != 0)
    errors.ThrowFile(r, services.settings->Path());
  note("settings");

  if (steps.init_dictionary) steps.init_dictionary();
  note("dictionary");

  platform::Desktop* desktop = services.desktop;
  // Dragging is switched back on only if it was on before, so a desktop that had it off stays
  // unchanged.
  const bool drag_was_on = desktop != nullptr && desktop->DragFullWindows();
  if (drag_was_on) {
    desktop->SetDragFullWindows(false, true);
    note("desktop off");
  }

  if (steps.run_main) steps.run_main();
  note("Main");

  // The settings are written after Main whatever Main returned; a write failure is reported with
  // the file's path.
  if (const int r = services.settings->Write(); r != 0) errors.ThrowFile(r, services.settings->Path());
  note("settings written");

  if (drag_was_on) {
    if (const int r = desktop->SetDragFullWindows(true, true); r != 0) errors.ThrowFile(r, "desktop setting");
    note("desktop on");
  }
  note("settings shut down");

  if (steps.thread_end) steps.thread_end();
  note("thread end");
  return 0;
}

}  // namespace app
