#include "app/fnreport/fnreport_run.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>
#include <memory>

#include "app/dictionary.h"
#include "app/fnreport/flag_dialogs.h"
#include "app/fnreport/terminal_preview.h"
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
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (!ec) return true;
  *error = "cannot make the directory " + parent.string() + ": " + ec.message();
  return false;
}

// The program's own message: an output that could not be made.
constexpr int kMsgOutputFailed = 100;

struct Program {
  const FnReportOptions& options;
  const FnReportIo& io;
  platform::TerminalDialogs* person;
  FlagDialogs* dialogs;
  platform::ErrorManager* errors;
  platform::SettingsManager* settings;
  Dictionary* dictionary = nullptr;

  std::ostream& out() const { return *io.out; }
  bool Talk() const { return !options.quiet; }
  void OutputFailed(const std::string& what) { errors->ThrowMessage(kMsgOutputFailed, what); }

  int32_t RunMain();
  void Deliver(OutputChoice choice, OutputSetup& outputs, RenderTarget& target);
};

int32_t Program::RunMain() {
  platform::print::LayoutResource resource;
  platform::print::LayoutError layout_error;
  const platform::print::ReportLayout* layout = nullptr;
  const platform::print::WindowLayout* window_layout = nullptr;
  if (LoadOrderReportLayout(&resource, &layout_error) == 0) {
    layout = resource.FindReport(kReportName);
    window_layout = resource.FindWindow(kProgressWindowName);
  }
  if (layout == nullptr || window_layout == nullptr) {
    OutputFailed("The report layout could not be loaded.");
    return platform::kRequestCancelled;
  }

  OutputSetup outputs(dialogs);
  const OutputChoice choice = outputs.Choose();
  if (choice == OutputChoice::kCancelled) {
    if (Talk()) out() << "No output chosen: the report was not run.\n";
    return platform::kRequestCancelled;
  }

  RenderTarget target(*layout, options.pages_dir);
  output::PlatformErrorService error_service(*errors);
  // The progress window: drawn on the terminal for a person, else kept in
  // memory where nobody sees it.
  std::unique_ptr<platform::MemoryWindow> window;
  platform::TerminalProgressWindow* terminal_window = nullptr;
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
  settings->FetchPosition("Main", position);

  platform::EventLoop loop;
  std::unique_ptr<platform::TerminalKeys> keys;
  if (io.interactive && io.key_fd >= 0) {
    keys = std::make_unique<platform::TerminalKeys>(io.key_fd, kProgressCancel);
    loop.SetInput(keys.get());
  }

  TerminalPreview::Settings preview_settings;
  preview_settings.png_directory = options.preview_dir;
  preview_settings.ask = io.interactive && !options.yes;
  preview_settings.quiet = options.quiet;
  preview_settings.confirm_text = choice == OutputChoice::kPrint ? "Print" : "Export as HTML";
  preview_settings.on_show = [&] {
    loop.SetInput(nullptr);
    keys.reset();
    if (terminal_window != nullptr) terminal_window->Close();
  };
  TerminalPreview preview(&target, person, io.out, preview_settings, [&] {
    std::string frameset;
    if (target.job() != nullptr && outputs.SaveAs(*target.job(), &error_service, &frameset) == 0 && Talk())
      out() << "HTML export: " << frameset << "\n";
  });

  int32_t response = platform::kRequestCancelled;
  bool confirmed = false;
  {
    OrderReport procedure(dictionary, errors, window.get(), &loop, nullptr);
    if (target.Bind(procedure.BoundVariables()) != 0) {
      OutputFailed("The report's variables do not match its layout.");
      return platform::kRequestCancelled;
    }
    response = procedure.Run(&target, &preview);
    confirmed = procedure.Driver().OutputConfirmed();
  }
  keys.reset();
  if (terminal_window != nullptr) terminal_window->Close();
  settings->UpdatePosition("Main", position);

  if (!preview.error().empty()) OutputFailed(preview.error());
  if (response == platform::kRequestCompleted && Talk())
    out() << "Report: " << target.PageCount() << " page(s)\n";
  if (response != platform::kRequestCompleted) {
    if (Talk()) out() << "The report was cancelled; nothing was output.\n";
  } else if (!confirmed || !preview.error().empty()) {
    if (Talk()) out() << "The preview was closed; nothing was output.\n";
  } else {
    Deliver(choice, outputs, target);
  }
  if (!options.pages_dir.empty() && target.job() != nullptr && Talk())
    out() << "Page metafiles: " << options.pages_dir << "\n";
  return response;
}

void Program::Deliver(OutputChoice choice, OutputSetup& outputs, RenderTarget& target) {
  platform::print::ReportJob* job = target.job();
  if (job == nullptr) return;
  if (choice == OutputChoice::kPrint) {
    std::string where;
    std::string error;
    if (!MakeParentDirectory(options.pdf, &error)) {
      OutputFailed("The report could not be printed: " + error);
    } else if (PrintReport(*job, options.pdf, options.pdf_given, &where, &error) != 0) {
      OutputFailed("The report could not be printed: " + error);
    } else if (Talk()) {
      out() << "Printed to " << where << "\n";
    }
    return;
  }
  if (std::string error; !options.target.empty() && !MakeParentDirectory(options.target, &error)) {
    OutputFailed("The HTML export could not start: " + error);
    return;
  }
  output::PlatformErrorService error_service(*errors);
  std::string frameset;
  const uint8_t r = outputs.ExportConfirmed(*job, &error_service, &frameset);
  if (r == output::kResultOk) {
    if (Talk()) out() << "HTML export: " << frameset << "\n";
  } else if (r != output::kResultNothing) {
    OutputFailed("The HTML export did not complete.");
  }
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
  if (!options.target.empty()) dialogs.SetSaveFile(options.target);

  output::DialogPresenter presenter(&person);
  platform::ErrorManager errors;
  platform::SettingsManager settings;
  std::unique_ptr<Dictionary> dictionary;
  platform::NullDesktop no_desktop;

  Program program{options, io, &person, &dialogs, &errors, &settings};
  ProgramServices services;
  services.errors = &errors;
  services.settings = &settings;
  services.desktop = io.desktop != nullptr ? io.desktop : &no_desktop;
  services.settings_directory = io.settings_directory;
  ProgramSteps steps;
  steps.init_errors = [&] {
    errors.SetPresenter(&presenter);
    output::AddOutputMessages(errors);
    errors.AddMessage(kMsgOutputFailed, "Output Error", "%ErrorText", platform::Severity::kError);
  };
  steps.init_dictionary = [&] {
    dictionary = std::make_unique<Dictionary>(options.data_dir, &errors);
    dictionary->Init();
    program.dictionary = dictionary.get();
  };
  steps.run_main = [&] { return program.RunMain(); };
  steps.thread_end = [&] {
    if (dictionary) dictionary->Shutdown();
  };
  return RunProgram(services, steps);
}

int FnReportMain(const std::vector<std::string>& args, const FnReportIo& io) {
  FnReportOptions options;
  std::string error;
  if (ParseFnReportArguments(args, &options, &error) != 0) {
    *io.err << "fnreport: " << error << "\n" << FnReportUsage();
    return 2;
  }
  if (options.help) {
    *io.out << FnReportUsage();
    return 0;
  }
  if (options.output == "html" && options.target.empty() && !io.interactive) {
    *io.err << "fnreport: --output html needs --target FILE when nobody is at a terminal\n";
    return 2;
  }
  return RunFnReport(options, io);
}

}  // namespace app
