// Where the order report goes: the output chooser asked with "Print" beside
// the one HTML generator, the HTML generator's export settings, and what the
// preview's print (confirm) and save-as commands do with the choice.
#pragma once

#include <cstdint>
#include <string>

#include "output/error_service.h"
#include "output/html_generator.h"
#include "output/output_chooser.h"
#include "output/report_generator.h"
#include "platform/print/report_job.h"
#include "platform/ui/dialog.h"

namespace app {

inline constexpr const char* kExportDocumentName = "Fennel Demo Report";

// The procedure's HTML generator: the export's titles, navigation texts and
// sub-directories. Initialised (Reset) when constructed.
class OrderHtmlGenerator : public output::HtmlGenerator {
 public:
  explicit OrderHtmlGenerator(platform::Dialogs* dialogs);

 protected:
  void SetUp() override;
};

enum class OutputChoice { kCancelled, kPrint, kGenerator };

// The procedure's two output objects, released generator first.
class OutputSetup {
 public:
  explicit OutputSetup(platform::Dialogs* dialogs);
  ~OutputSetup();

  // Registers the generator and asks with "Print" offered first.
  OutputChoice Choose();
  // The generator the report goes to after the preview; null for "Print".
  output::IREPORTGENERATOR* Generator() const;
  output::OutputChooser& chooser() { return *chooser_; }
  OrderHtmlGenerator& html() { return *html_; }

  // The preview's confirmation with a generator chosen: the export after
  // the report (target asked unless already named). The frameset path goes
  // to `frameset` on success. Returns the export's result.
  uint8_t ExportConfirmed(platform::print::ReportJob& job, output::ErrorService* errors, std::string* frameset);
  // The preview's save-as: the chooser without "Print" (with one generator
  // it is not shown) and the target dialog always shown.
  uint8_t SaveAs(platform::print::ReportJob& job, output::ErrorService* errors, std::string* frameset);

 private:
  uint8_t Export(platform::print::ReportJob& job, output::ErrorService* errors, bool from_preview,
                 std::string* frameset);

  platform::Dialogs* dialogs_;
  std::unique_ptr<output::OutputChooser> chooser_;
  std::unique_ptr<OrderHtmlGenerator> html_;
  bool registered_ = false;
};

// The "Print" output: the PDF goes to the configured printer through lp, or
// to `pdf_path` when no printer is configured or a file was asked for
// (`force_file`). `where` tells the user which. 0, or an error with `error`.
int PrintReport(platform::print::ReportJob& job, const std::string& pdf_path, bool force_file, std::string* where,
                std::string* error);

}  // namespace app
