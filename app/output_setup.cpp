/*
 * Sets up where the order report goes: OrderHtmlGenerator gives the HTML export its titles,
 * navigation texts and sub-directories, and OutputSetup owns an OutputChooser together with that
 * generator. The generator is added to the chooser on first use, either by Choose or by the
 * save-as path of Export, and `registered_` keeps it from being added twice. Export points an
 * ExportHost at the job's page queue, the error service, a local page exporter and a local file
 * list. It then runs either the preview flow through the chooser or the after-report flow through
 * the selected generator. PrintReport is separate: it prints to the configured printer or writes a
 * PDF.
 */
#include "app/output_setup.h"

#include "output/export_hosts.h"
#include "output/page_exporter.h"
#include "output/staged_file.h"
#include "platform/print/page_render.h"
#include "platform/print/printer.h"

namespace app {

OrderHtmlGenerator::OrderHtmlGenerator(platform::Dialogs* dialogs) : HtmlGenerator(dialogs) { Reset(); }

// Base defaults are applied first, so each setter below overrides them.
void OrderHtmlGenerator::SetUp() {
  HtmlGenerator::SetUp();
  SetTargetFile("");
  SetDocumentName("Volterm Report");
  SetNavigationTexts("Load Page", "Page_", "Select Page", "Prior", "Next", "Last", "First");
  SetSubDirectories(true, false, false, "_Images", "_Files");
  SetDocumentName(kExportDocumentName);
}

OutputSetup::OutputSetup(platform::Dialogs* dialogs)
    : dialogs_(dialogs),
      chooser_(std::make_unique<output::OutputChooser>(dialogs)),
      html_(std::make_unique<OrderHtmlGenerator>(dialogs)) {}

// The chooser holds the raw pointer passed to AddItem, so the generator is released first; reverse
// member order would give the same order.
OutputSetup::~OutputSetup() {
  html_.reset();
  chooser_.reset();
}

OutputChoice OutputSetup::Choose() {
  if (!registered_) {
    chooser_->AddItem(html_.get(), true);
    registered_ = true;
  }
  // A refused question means cancel; otherwise the chooser's print flag decides between kPrint and
  // kGenerator.
  if (!chooser_->Ask(true)) return OutputChoice::kCancelled;
  return chooser_->GetPrintSelected() ? OutputChoice::kPrint : OutputChoice::kGenerator;
}

// May be null; Export then does nothing and returns kResultNothing.
output::IREPORTGENERATOR* OutputSetup::Generator() const { return chooser_->GetSelected(); }

uint8_t OutputSetup::Export(platform::print::ReportJob& job, output::ErrorService* errors, bool from_preview,
                            std::string* frameset) {
  output::PageExporter exporter(dialogs_);
  output::OutputFileList files;
  // The host points at `exporter` and `files`, which are locals, so it is valid only during this
  // call.
  output::ExportHost host;
  host.page_list = &job.queue();
  host.errors = errors;
  host.exporter = &exporter;
  host.file_list = &files;
  uint8_t r = output::kResultNothing;
  if (from_preview) {
    if (!registered_) {
      chooser_->AddItem(html_.get(), true);
      registered_ = true;
    }
    r = output::ExportFromPreview(*chooser_, host);
  } else {
    output::IREPORTGENERATOR* generator = Generator();
    // With nothing selected, `frameset` is left untouched.
    if (generator == nullptr) return output::kResultNothing;
    r = output::ExportAfterReport(*generator, host);
  }
  // The frameset is the file the user named: the generator's first file.
  if (r == output::kResultOk && frameset != nullptr && !files.empty()) *frameset = files.front();
  return r;
}

uint8_t OutputSetup::ExportConfirmed(platform::print::ReportJob& job, output::ErrorService* errors,
                                     std::string* frameset) {
  return Export(job, errors, false, frameset);
}

uint8_t OutputSetup::SaveAs(platform::print::ReportJob& job, output::ErrorService* errors, std::string* frameset) {
  return Export(job, errors, true, frameset);
}

// With `force_file` the configured printer is not looked up, so the PDF path is used. `where` is
// set only when the output succeeds.
int PrintReport(platform::print::ReportJob& job, const std::string& pdf_path, bool force_file, std::string* where,
                std::string* error) {
  const std::string printer = force_file ? std::string() : platform::print::ConfiguredPrinter();
  if (!printer.empty()) {
    const int r = job.Print(printer, error);
    if (r == 0 && where != nullptr) *where = "printer " + printer;
    return r;
  }
  // Written beside the target and moved into place when complete: a failed
  // PDF never replaces an earlier one, and a device is written, not removed.
  output::StagedFile pdf;
  if (!pdf.Begin(pdf_path, error)) return platform::print::kRenderFailed;
  if (const int r = job.WritePdf(pdf.WritePath(), error); r != 0) {
    // The names are swapped only when staging chose a different path.
    if (error != nullptr && pdf.WritePath() != pdf_path) {
      // The writer named the temporary file; the user knows the target.
      for (size_t at = error->find(pdf.WritePath()); at != std::string::npos; at = error->find(pdf.WritePath()))
        error->replace(at, pdf.WritePath().size(), pdf_path);
    }
    return r;
  }
  // `where` is set only after a successful commit.
  if (!pdf.Commit(error)) return platform::print::kRenderFailed;
  if (where != nullptr) *where = pdf_path;
  return 0;
}

}  // namespace app
