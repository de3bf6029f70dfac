// Configuration and the document flow: target, pages, style sheet.
#include "output/html_generator.h"

#include <filesystem>

#include "output/html_text.h"
#include "platform/ui/dialog.h"

namespace output {
namespace {

std::string WithoutTrailingSeparator(std::string_view name) {
  std::string s(name);
  if (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

// The dialog adds ".HTM" only when the file part has no dot at all; a dot in
// a directory name does not count.
bool FilePartHasDot(std::string_view name) {
  size_t sep = name.find_last_of("\\/");
  return name.find('.', sep == std::string_view::npos ? 0 : sep + 1) != std::string_view::npos;
}

}  // namespace

HtmlGenerator::HtmlGenerator(platform::Dialogs* dialogs)
    : OUTPUT(dialogs), CSSOUTPUT(dialogs), dialogs_(dialogs) {
  Reset();
}

void HtmlGenerator::SetNavigationTexts(std::string_view go_page, std::string_view page_text,
                                       std::string_view page0, std::string_view prior,
                                       std::string_view next, std::string_view last,
                                       std::string_view first) {
  NAVGOPAGE = std::string(go_page);
  NAVPAGETEXT = std::string(page_text);
  NAVPAGE0 = std::string(page0);
  NAVPRIOR = std::string(prior);
  NAVNEXT = std::string(next);
  NAVLAST = std::string(last);
  NAVFIRST = std::string(first);
}

void HtmlGenerator::SetSubDirectories(bool create, bool files_in_images, bool images_in_files,
                                      std::string_view images_name,
                                      std::string_view files_name) {
  CREATESUBDIRECTORY = create;
  if (files_in_images && images_in_files) {
    if (create) {
      IMAGESSUBDIRECTORY = "_Images";
      FILESSUBDIRECTORY = "_Files";
    }
  } else {
    if (!files_in_images) {
      FILESSUBDIRECTORY = std::string(files_name);
      if (images_in_files) IMAGESSUBDIRECTORY = std::string(files_name);
    }
    if (!images_in_files) {
      IMAGESSUBDIRECTORY = std::string(images_name);
      if (files_in_images) FILESSUBDIRECTORY = std::string(images_name);
    }
  }
  IMAGESSUBDIRECTORY = WithoutTrailingSeparator(IMAGESSUBDIRECTORY);
  FILESSUBDIRECTORY = WithoutTrailingSeparator(FILESSUBDIRECTORY);
}

void HtmlGenerator::Reset() {
  styles_.Clear();
  SetDocumentName("Volterm Report");
  SetNavigationTexts("Load Page", "Page_", "Select Page", "Prior", "Next", "Last", "First");
  SetSubDirectories(true, false, false, "_Images", "_Files");
  SetUp();
}

std::string HtmlGenerator::PagesDir() const {
  return CREATESUBDIRECTORY ? Dir() + Base() + FILESSUBDIRECTORY + "/" : Dir();
}

std::string HtmlGenerator::ImagesDir() const {
  return CREATESUBDIRECTORY ? Dir() + Base() + IMAGESSUBDIRECTORY + "/" : Dir();
}

uint8_t HtmlGenerator::AskTarget(bool force_dialog) {
  Reset();
  // The default extension carries its dot, so that a chosen name without an
  // extension still gives "name.HTM" for the frameset and matching page
  // names for the navigation script.
  OUTNAMEG.SetDefaults("VoltermReport", ".HTM");
  if (IsBlankText(OUTPUT.GetTargetName()) || force_dialog) {
    platform::FileRequest request;
    request.title = "Save as HTML File";
    request.filter = "HTM|*.HTM|HTML|*.HTML|All|*.*";
    request.options = platform::kFileSave | platform::kFileKeepDir | platform::kFileLongNames;
    std::string chosen;
    if (dialogs_ == nullptr || !dialogs_->SaveFile(request, &chosen) || IsBlankText(chosen)) {
      return kResultNothing;
    }
    chosen = ClipText(chosen);
    if (!FilePartHasDot(chosen)) chosen += ".HTM";
    OUTNAMEG.SetFileName(chosen);
    OUTPUT.SetInitialName(chosen);
  } else {
    // The writer's current name is the last file it wrote; after an export
    // that stopped part-way that is a page file, so take the chosen one.
    const std::string& chosen = IsBlankText(OUTPUT.GetInitialName()) ? OUTPUT.GetTargetName()
                                                                     : OUTPUT.GetInitialName();
    OUTNAMEG.SetFileName(chosen);
  }
  if (CREATESUBDIRECTORY) {
    std::error_code ec;  // an existing directory is fine; failures show later
    std::filesystem::create_directory(PagesDir(), ec);
    std::filesystem::create_directory(ImagesDir(), ec);
  }
  return kResultOk;
}

void HtmlGenerator::SetFileList(OutputFileList* list) {
  OUTPUTFILEQUEUE = list;
  if (list != nullptr) list->clear();
}

uint8_t HtmlGenerator::BeginDocument(int32_t total_pages) {
  PAGENO = 0;
  // What an earlier document left unfinished goes; this one's files wait
  // in the set until it ends.
  staged_.AbandonAll();
  OUTPUT.SetStagedSet(&staged_);
  CSSOUTPUT.SetStagedSet(&staged_);
  // The rule numbers restart here; so must the rules, or a second document
  // without a new target would name two rules alike.
  styles_.Clear();
  DOCUMENTOPEN = true;
  TOTALPAGENO = total_pages;
  OUTNAMEG.SetTotalPages(total_pages);
  if (OUTPUTFILEQUEUE != nullptr) {
    OUTPUTFILEQUEUE->clear();
    OUTPUTFILEQUEUE->push_back(OUTNAMEG.GetName(kNameFull, 0));
  }
  return kResultOk;
}

uint8_t HtmlGenerator::BeginPage(std::string_view, int16_t left, int16_t top, int16_t right,
                                 int16_t bottom) {
  ++PAGENO;
  std::string page_file = PagesDir() + OUTNAMEG.GetName(kNameFile, PAGENO);
  OUTPUT.SetTargetName(page_file);
  if (OUTPUTFILEQUEUE != nullptr) OUTPUTFILEQUEUE->push_back(page_file);
  // A page that cannot be written stops the export (the writer has shown
  // why); nothing of the document is left behind.
  if (!OUTPUT.OpenFile(true)) {
    staged_.AbandonAll();
    DOCUMENTOPEN = false;
    return kResultFatal;
  }
  PAGEOPEN = true;
  BOXLEFT = left;
  BOXTOP = top;
  BOXRIGHT = right;
  BOXBOTTOM = bottom;
  OUTPUT.WriteLine("<HTML>");
  OUTPUT.WriteLine("<HEAD>");
  OUTPUT.WriteLine("<LINK rel=\"stylesheet\" type=\"text/css\" href=\"" +
                   HtmlEscape(UrlPath(Base() + ".css")) + "\">");
  OUTPUT.WriteLine("</HEAD>");
  OUTPUT.WriteLine("<BODY>");
  return kResultOk;
}

uint8_t HtmlGenerator::EndPage() {
  if (!PAGEOPEN) return kResultNothing;
  OUTPUT.WriteLine("</BODY>");
  OUTPUT.WriteLine("</HTML>");
  PAGEOPEN = false;
  if (!OUTPUT.CloseFile()) {
    staged_.AbandonAll();
    DOCUMENTOPEN = false;
    return kResultFatal;
  }
  return kResultOk;
}

uint8_t HtmlGenerator::EndDocument() {
  if (!DOCUMENTOPEN) return kResultNothing;
  DOCUMENTOPEN = false;
  bool written = WriteCss();
  if (TOTALPAGENO != 0) written = written && WriteFrameset() && WriteNavigation();
  OUTPUT.SetTargetName("");
  std::string problem;
  if (!written || !staged_.CommitAll(&problem)) {
    staged_.AbandonAll();
    if (!problem.empty() && dialogs_ != nullptr) {
      platform::MessageRequest m;
      m.title = "Target CloseFile";
      m.text = problem;
      m.buttons = platform::kButtonOk;
      m.default_button = platform::kButtonOk;
      dialogs_->Message(m);
    }
    return kResultFatal;
  }
  if (TOTALPAGENO != 0) {
    if (OUTPUTFILEQUEUE != nullptr) {
      OUTPUTFILEQUEUE->push_back(Dir() + OUTNAMEG.GetName(kNameFile, 0));
      // the name the style sheet was written under (file names are
      // case-sensitive here)
      OUTPUTFILEQUEUE->push_back(PagesDir() + Base() + ".css");
    }
  }
  return kResultOk;
}

bool HtmlGenerator::WriteCss() {
  CSSOUTPUT.SetTargetName(PagesDir() + Base() + ".css");
  if (!CSSOUTPUT.OpenFile(true)) return false;
  styles_.WriteCss(CSSOUTPUT);
  return CSSOUTPUT.CloseFile();
}

}  // namespace output
