/*
 * Runs fnreport: parses arguments, answers dialogs from flags or the terminal, and drives the
 * program's steps through RunProgram. RunFnReport registers the messages, creates and initialises
 * the Dictionary, runs Program::RunMain and shuts the dictionary down at thread end. RunMain loads
 * the report layout and checks the database before asking for the output. It then runs the
 * OrderReport into a RenderTarget with a progress window and preview, and delivers print or HTML.
 * A WatchingPresenter between the error manager and the terminal presenter counts errors and notes
 * "No Records". Those notes, the report's response, and the target's and preview's errors together
 * pick the exit code.
 */
#include "app/fnreport/fnreport_run.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>
#include <memory>

#include "app/dictionary.h"
#include "app/fnreport/flag_dialogs.h"
#include "app/fnreport/terminal_preview.h"
#include "platform/files/postgres_schema.h"
#include "app/layout/order_report_layout.h"
#include "app/order_report.h"
#include "app/output_setup.h"
#include "app/render_target.h"
#include "app/startup.h"
#include "output/platform_error_service.h"
#include "platform/errors/error_manager.h"
#include "platform/settings/settings_manager.h"
#include "platform/ui/dialog_terminal.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/terminal_keys.h"
#include "platform/ui/terminal_progress.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_memory.h"

namespace app {
namespace {

// Makes the directory a named output file goes into, so that a new path
// works as a person expects. False with `error` when it cannot be made.
bool MakeParentDirectory(const std::string& file, std::string* error) {
  // A bare name like "report.pdf" has an empty parent, so nothing is made and the call succeeds.
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  // The error_code form does not throw, and an already existing directory leaves ec clear.
  std::filesystem::create_directories(parent, ec);
  if (!ec) return true;
  *error = "cannot make the directory " + parent.string() + ": " + ec.message();
  return false;
}

// The program's own messages: an output that could not be made, and a
// database that cannot be used.
constexpr int kMsgOutputFailed = 100;
// Both are registered in init_errors with "%ErrorText", so the text passed to ThrowMessage is what
// the user sees.
constexpr int kMsgDatabaseFailed = 101;

// Passes every message on and notes what the run's outcome depends on: an
// error shown, and the "No Records" message.
class WatchingPresenter : public platform::ErrorPresenter {
 public:
  explicit WatchingPresenter(platform::ErrorPresenter* next) : next_(next) {}
  void Present(const platform::ErrorPresentation& message) override {
    // Any severity at or above kError counts, over the whole run, including messages thrown before
    // the report starts.
    if (message.severity >= platform::Severity::kError) ++errors;
    if (message.number == platform::kMsgNoRecords) no_records = true;
    next_->Present(message);
  }
  int errors = 0;
  bool no_records = false;

 private:
  platform::ErrorPresenter* next_;
};

// State of one run, shared by the steps. It points at objects owned by RunFnReport. dictionary is
// filled by the init_dictionary step before run_main. exit_code starts as kExitError, so a run
// that never reaches a decision exits 1.
struct Program {
  const FnReportOptions& options;
  const FnReportIo& io;
  platform::TerminalDialogs* person;
  FlagDialogs* dialogs;
  platform::ErrorManager* errors;
  platform::SettingsManager* settings;
  WatchingPresenter* watcher;
  Dictionary* dictionary = nullptr;
  int exit_code = kExitError;

  std::ostream& out() const { return *io.out; }
  bool Talk() const { return !options.quiet; }
  void OutputFailed(const std::string& what) { errors->ThrowMessage(kMsgOutputFailed, what); }
  // Messages shown so far: the error manager's errors and the output
  // writers' message boxes.
  int Shown() const { return watcher->errors + dialogs->MessagesShown(); }

  bool DatabaseUsable();
  int32_t RunMain();
  int Deliver(OutputChoice choice, OutputSetup& outputs, RenderTarget& target);
};

// The data folder and its six tables are checked before the user is asked
// for the output: a missing database is told first, not after a choice.
bool Program::DatabaseUsable() {
  // A server's tables are checked by opening them, which names the server;
  // the first failure is the one to tell (an unreachable server fails all).
  if (platform::IsServerLocation(options.data_dir)) {
    // A server has no folder to inspect; tables are opened in turn and the first failure, shown by
    // its access object, ends the check.
    for (TableId id : {kCustomer, kState, kProduct, kPhones, kOrders, kItems})
      if (dictionary->Access(id).Open() != 0) return false;
    return true;
  }
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(options.data_dir, ec);
  // With an error_code, a missing path gives a not-found status instead of throwing, so exists()
  // is false and "no such folder" is told; a plain file gets "it is not a folder".
  if (!std::filesystem::is_directory(st)) {
    const std::string why = std::filesystem::exists(st) ? "it is not a folder" : "no such folder";
    errors->ThrowMessage(kMsgDatabaseFailed, "The order database " + options.data_dir + " cannot be used: " + why + ".");
    return false;
  }
  for (int i = 0; i < kTableCount; ++i) {
    const TableId id = static_cast<TableId>(i);
    const std::string file = DeclaredName(options.data_dir, id) + ".RVK";
    // Only a folder in a table file's place is caught here; a missing table file is left to
    // OpenAll, which shows it.
    if (std::filesystem::is_directory(file, ec)) {
      errors->ThrowMessage(kMsgDatabaseFailed, "The table file " + file + " of " + OrderTable(id).label +
                                                   " is a folder, not a table file.");
      return false;
    }
  }
  return dictionary->OpenAll() == 0;
}

int32_t Program::RunMain() {
  platform::print::LayoutResource resource;
  platform::print::LayoutError layout_error;
  const platform::print::ReportLayout* layout = nullptr;
  const platform::print::WindowLayout* window_layout = nullptr;
  // Both the report and the progress window layout must be found; a failed load leaves both null
  // and reaches the same message.
  if (LoadOrderReportLayout(&resource, &layout_error) == 0) {
    layout = resource.FindReport(kReportName);
    window_layout = resource.FindWindow(kProgressWindowName);
  }
  if (layout == nullptr || window_layout == nullptr) {
    OutputFailed("The report layout could not be loaded.");
    return platform::kRequestCancelled;
  }
  // Runs before outputs.Choose, so a bad database is told without asking anything; the exit stays
  // kExitError.
  if (!DatabaseUsable()) return platform::kRequestCancelled;

  OutputSetup outputs(dialogs);
  const OutputChoice choice = outputs.Choose();
  if (choice == OutputChoice::kCancelled) {
    if (Talk()) out() << "No output chosen: the report was not run.\n";
    exit_code = kExitCancelled;
    return platform::kRequestCancelled;
  }

  RenderTarget target(*layout, options.pages_dir);
  output::PlatformErrorService error_service(*errors);
  // The progress window: drawn on the terminal for a person, else kept in
  // memory where nobody sees it.
  std::unique_ptr<platform::MemoryWindow> window;
  platform::TerminalProgressWindow* terminal_window = nullptr;
  // The memory window gets the same three controls as the terminal one, so the report can update
  // them either way; both get the cancel button below.
  if (io.interactive && Talk()) {
    auto w = std::make_unique<platform::TerminalProgressWindow>(*io.out, window_layout->title, kProgressThermometer,
                                                                kProgressPercentText, kProgressUserString);
    terminal_window = w.get();
    window = std::move(w);
  } else {
    window = std::make_unique<platform::MemoryWindow>();
    window->AddControl(kProgressThermometer, platform::ControlType::kProgress);
    window->AddControl(kProgressPercentText, platform::ControlType::kString);
    window->AddControl(kProgressUserString, platform::ControlType::kString);
  }
  window->AddControl(kProgressCancel, platform::ControlType::kButton);
  platform::WindowPosition position{window_layout->x, window_layout->y, window_layout->width,
                                    window_layout->height, 0};
  // Fills position from the settings stored under "Main"; UpdatePosition writes it back after the
  // run.
  settings->FetchPosition("Main", position);

  platform::EventLoop loop;
  std::unique_ptr<platform::TerminalKeys> keys;
  // Cancel by key needs a person and a key descriptor; otherwise the loop has no input.
  if (io.interactive && io.key_fd >= 0) {
    keys = std::make_unique<platform::TerminalKeys>(io.key_fd, kProgressCancel);
    loop.SetInput(keys.get());
  }

  TerminalPreview::Settings preview_settings;
  preview_settings.png_directory = options.preview_dir;
  // Asks only at a terminal without --yes.
  preview_settings.ask = io.interactive && !options.yes;
  preview_settings.quiet = options.quiet;
  preview_settings.confirm_text = choice == OutputChoice::kPrint ? "Print" : "Export as HTML";
  // When the preview is shown, key reading stops and the progress window closes so the preview's
  // prompt gets the terminal; input is unset before keys is destroyed so the loop never holds a
  // freed pointer.
  preview_settings.on_show = [&] {
    loop.SetInput(nullptr);
    keys.reset();
    if (terminal_window != nullptr) terminal_window->Close();
  };
  // The callback saves the job as HTML through outputs.SaveAs and names the frameset file when
  // that returns 0.
  TerminalPreview preview(&target, person, io.out, preview_settings, [&] {
    std::string frameset;
    if (target.job() != nullptr && outputs.SaveAs(*target.job(), &error_service, &frameset) == 0 && Talk())
      out() << "HTML export: " << frameset << "\n";
  });

  int32_t response = platform::kRequestCancelled;
  bool confirmed = false;
  {
    // The report lives only in this block, so it is destroyed before the keys and window are
    // released below; Bind must succeed before Run.
    OrderReport procedure(dictionary, errors, window.get(), &loop, nullptr);
    if (target.Bind(procedure.BoundVariables()) != 0) {
      OutputFailed("The report's variables do not match its layout.");
      return platform::kRequestCancelled;
    }
    response = procedure.Run(&target, &preview);
    confirmed = procedure.Driver().OutputConfirmed();
  }
  // Also runs when the preview was never shown and on_show did not release these.
  keys.reset();
  if (terminal_window != nullptr) terminal_window->Close();
  settings->UpdatePosition("Main", position);

  if (response == platform::kRequestCompleted && Talk())
    out() << "Report: " << target.PageCount() << " page(s)\n";
  // A read failure ends the walk like a cancel; it is told as what it is.
  if (response != platform::kRequestCompleted && watcher->errors == 0) dictionary->ReportReadFailure();
  // The decision order matters. A page-writing error wins; then an unfinished run (an error shown
  // gives 1, No Records gives 4, otherwise cancelled gives 3); then a preview error; then an
  // unconfirmed preview (3); only then delivery. For example, a cancelled run whose pages also
  // failed to write exits 1, not 3.
  if (!target.error().empty()) {
    OutputFailed("The report's pages could not be written: " + target.error() +
                 (target.pages_removed() ? "; the pages written before were removed." : ""));
    if (Talk()) out() << "The report stopped on an error; nothing was output.\n";
    exit_code = kExitError;
  } else if (response != platform::kRequestCompleted) {
    if (watcher->errors > 0) {
      if (Talk()) out() << "The report stopped on an error; nothing was output.\n";
      exit_code = kExitError;
    } else if (watcher->no_records) {
      exit_code = kExitNoRecords;
    } else {
      if (Talk()) out() << "The report was cancelled; nothing was output.\n";
      exit_code = kExitCancelled;
    }
  } else if (!preview.error().empty()) {
    OutputFailed(preview.error());
    if (Talk()) out() << "The preview could not be made; nothing was output.\n";
    exit_code = kExitError;
  } else if (!confirmed) {
    if (Talk()) out() << "The preview was closed; nothing was output.\n";
    exit_code = kExitCancelled;
  } else {
    exit_code = Deliver(choice, outputs, target);
  }
  // Skipped when writing failed, since the message above already says the pages were removed.
  if (!options.pages_dir.empty() && target.pages_removed() && Talk() && target.error().empty())
    out() << "Page metafiles: the report did not finish; its pages were removed from " << options.pages_dir << "\n";
  if (!options.pages_dir.empty() && target.job() != nullptr && Talk())
    out() << "Page metafiles: " << options.pages_dir << "\n";
  return response;
}

// The chosen output; the exit code. Each failure is one message naming the
// path and the reason; what was written of a failed output is removed
// (earlier files of the same names stay as they were).
int Program::Deliver(OutputChoice choice, OutputSetup& outputs, RenderTarget& target) {
  platform::print::ReportJob* job = target.job();
  // No job means no pages to output; this returns without a message of its own.
  if (job == nullptr) return kExitError;
  if (choice == OutputChoice::kPrint) {
    std::string where;
    std::string error;
    if (!MakeParentDirectory(options.pdf, &error) ||
        PrintReport(*job, options.pdf, options.pdf_given, &where, &error) != 0) {
      OutputFailed("The report could not be printed: " + error);
      return kExitError;
    }
    if (Talk()) out() << "Printed to " << where << "\n";
    return kExitOutputMade;
  }
  // Made here so a failure is told before the export starts; without --target the save dialog
  // supplies the name later.
  if (std::string error; !options.target.empty() && !MakeParentDirectory(options.target, &error)) {
    OutputFailed("The HTML export could not start: " + error);
    return kExitError;
  }
  output::PlatformErrorService error_service(*errors);
  std::string frameset;
  // The message count before the export: if it is unchanged after a failure, nothing explained the
  // failure, so this function does.
  const int shown = Shown();
  const uint8_t r = outputs.ExportConfirmed(*job, &error_service, &frameset);
  if (r == output::kResultOk) {
    if (Talk()) out() << "HTML export: " << frameset << "\n";
    return kExitOutputMade;
  }
  if (Shown() == shown) {
    // Nothing told why: the target was not chosen, or the export stopped
    // without a message of its own.
    if (r == output::kResultNothing) {
      if (Talk()) out() << "No HTML file chosen; nothing was exported.\n";
      return kExitCancelled;
    }
    OutputFailed("The HTML export did not complete; nothing was exported.");
  } else if (Talk()) {
    out() << "The HTML export stopped; nothing was exported.\n";
  }
  return kExitError;
}

}  // namespace

int RunFnReport(const FnReportOptions& options, const FnReportIo& io) {
  platform::TerminalDialogs person(*io.in, *io.out, *io.err, io.interactive);
  FlagDialogs dialogs(&person);
  // Without a person the first choice ("Print") is taken.
  if (!options.output.empty()) {
    dialogs.SetChoice(options.output == "html" ? "HTML" : "Print");
  } else if (!io.interactive) {
    dialogs.SetChoice("Print");
  }
  // Answers the save dialog, whose directory FlagDialogs makes.
  if (!options.target.empty()) dialogs.SetSaveFile(options.target);

  output::DialogPresenter presenter(&person);
  // Messages go from the error manager through the watcher to the terminal presenter.
  WatchingPresenter watcher(&presenter);
  platform::ErrorManager errors;
  platform::SettingsManager settings;
  std::unique_ptr<Dictionary> dictionary;
  platform::NullDesktop no_desktop;

  // Holds pointers to these locals, which outlive RunProgram.
  Program program{options, io, &person, &dialogs, &errors, &settings, &watcher};
  ProgramServices services;
  services.errors = &errors;
  services.settings = &settings;
  services.desktop = io.desktop != nullptr ? io.desktop : &no_desktop;
  services.settings_directory = io.settings_directory;
  ProgramSteps steps;
  steps.init_errors = [&] {
    // Set first so every message from here on passes through the watcher.
    errors.SetPresenter(&watcher);
    output::AddOutputMessages(errors);
    errors.AddMessage(kMsgOutputFailed, "Output Error", "%ErrorText", platform::Severity::kError);
    errors.AddMessage(kMsgDatabaseFailed, "Database Error", "%ErrorText", platform::Severity::kError);
    // Damage names the file and the engine's code, and what to do about it.
    errors.AddMessage(platform::kMsgCorruptFile, "File Error",
                      "Possible data corruption in file %File (%ErrorText): File System Error (%ErrorCode); "
                      "run rvk check on it.",
                      platform::Severity::kError);
  };
  steps.init_dictionary = [&] {
    dictionary = std::make_unique<Dictionary>(options.data_dir, &errors);
    dictionary->Init();
    // Set after Init, so RunMain only sees an initialised dictionary.
    program.dictionary = dictionary.get();
  };
  steps.run_main = [&] { return program.RunMain(); };
  steps.thread_end = [&] {
    // Nothing to shut down when init_dictionary never ran.
    if (dictionary) dictionary->Shutdown();
  };
  RunProgram(services, steps);
  // RunMain's return value is the report response for RunProgram; the process exit code is what
  // RunMain left here.
  return program.exit_code;
}

int FnReportMain(const std::vector<std::string>& args, const FnReportIo& io) {
  FnReportOptions options;
  std::string error;
  // A bad command line prints the error and usage on stderr and exits 2.
  if (ParseFnReportArguments(args, &options, &error) != 0) {
    *io.err << "fnreport: " << error << "\n" << FnReportUsage();
    return kExitUsage;
  }
  // --help wins over every other option and exits 0 without running.
  if (options.help) {
    *io.out << FnReportUsage();
    return 0;
  }
  // An HTML export without a target would need the save dialog, which nobody could answer, so it
  // is refused before anything starts.
  if (options.output == "html" && options.target.empty() && !io.interactive) {
    *io.err << "fnreport: --output html needs --target FILE when nobody is at a terminal\n";
    return kExitUsage;
  }
  return RunFnReport(options, io);
}

}  // namespace app
