// HtmlGenerator turns each report page into one HTML file of absolutely
// positioned SPAN elements whose positions and looks are CSS rules shared by
// the whole document (one style sheet), copies the images beside the pages,
// and ends the document with a frameset and a navigation page.
//
// States: idle -> target chosen (AskTarget) -> document open (BeginDocument)
// -> page open (BeginPage) <-> document open (EndPage) -> idle (EndDocument).
//
// Texts from the report data are written HTML-escaped, file paths inside the
// pages are relative URLs with "/" separators; files on disk use the host's
// separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output/attribute_reader.h"
#include "output/file_namer.h"
#include "output/html_styles.h"
#include "output/report_generator.h"
#include "output/target_file.h"

namespace platform {
class Dialogs;
}

namespace output {

class HtmlGenerator : public IREPORTGENERATOR {
 public:
  // dialogs: the save-file dialog and the writers' failure messages.
  explicit HtmlGenerator(platform::Dialogs* dialogs);
  ~HtmlGenerator() override = default;

  void SetDocumentName(std::string_view title) { DOCUMENTNAME = std::string(title); }
  void SetNavigationTexts(std::string_view go_page, std::string_view page_text,
                          std::string_view page0, std::string_view prior, std::string_view next,
                          std::string_view last, std::string_view first);
  void SetSubDirectories(bool create, bool files_in_images, bool images_in_files,
                         std::string_view images_name, std::string_view files_name);
  void SetTargetFile(std::string_view name) { OUTPUT.SetInitialName(name); }
  // Empties the rules, restores the default configuration, then SetUp.
  void Reset();

  // IREPORTGENERATOR
  void Prepare() override {}
  uint8_t BeginDocument(int32_t total_pages) override;
  uint8_t EndDocument() override;
  uint8_t BeginPage(std::string_view page_file, int16_t left, int16_t top, int16_t right,
                    int16_t bottom) override;
  uint8_t EndPage() override;
  uint8_t AskTarget(bool force_dialog) override;
  std::string GetKindName() override { return "HTML"; }
  std::string GetDisplayName() override { return "HTML"; }
  std::string GetIconName() override { return "~EXP_HTM.ICO"; }
  void EmitArc(std::string_view, const ARCFORMAT&) override {}
  void MarkSection(bool, std::string_view) override {}
  void EmitCheck(std::string_view comment, std::string_view text,
                 const CHECKFORMAT& check) override;
  void EmitChord(std::string_view, const ARCFORMAT&) override {}
  void EmitEllipse(std::string_view, const ELLIPSEFORMAT&) override {}
  void EmitImage(std::string_view comment, std::string_view image_file,
                 const IMAGEFORMAT& image) override;
  void EmitLine(std::string_view comment, const LINEFORMAT& line) override;
  void EmitGroup(std::string_view comment, std::string_view text,
                 const GROUPFORMAT& group) override;
  void EmitPie(std::string_view, const std::vector<SLICEFORMAT>&, const POS&) override {}
  void EmitPolygon(std::string_view, const std::vector<POINTREC>&, const STYLE&) override {}
  void EmitRadio(std::string_view comment, std::string_view text,
                 const RADIOFORMAT& radio) override;
  void EmitBox(std::string_view comment, const RECTFORMAT& box) override;
  void EmitString(std::string_view comment, std::string_view text,
                  const STRINGFORMAT& string) override;
  void EmitText(std::string_view comment, const std::vector<TEXTLINE>& lines) override;
  void SetFileList(OutputFileList* list) override;
  bool ListsFiles() override { return true; }

  // Read access for the tests and the hosts.
  const std::string& DocumentName() const { return DOCUMENTNAME; }
  const HtmlStyles& Styles() const { return styles_; }
  const FileNamer& OutputNamer() const { return OUTNAMEG; }

 protected:
  // Hook run at the end of Reset: a subclass sets its titles and texts here.
  virtual void SetUp() {}

 private:
  // Names derived from the chosen file (page 0).
  std::string Dir() const { return OUTNAMEG.GetName(kNameDirectory, 0); }
  std::string Base() const { return OUTNAMEG.GetName(kNameStem, 0); }
  std::string PagesDir() const;
  std::string ImagesDir() const;

  void EvaluateAttributes(std::string_view comment, std::string_view text);
  std::string LinkOpen();  // "<a ... href=...>" for the pending link; clears it
  int32_t TextOut(const STRINGFORMAT& s, std::string_view text);
  void BoxOut(const RECTFORMAT& r, uint8_t kind);
  void LineOut(const LINEFORMAT& l);
  void GlyphOut(const POS& pos, int32_t size, int32_t weight, int32_t color,
                std::string_view glyph);
  // Each false after a failure (shown by the writer).
  bool WriteCss();
  bool WriteFrameset();
  bool WriteNavigation();

  TargetFile OUTPUT;
  TargetFile CSSOUTPUT;
  // The document's files, moved into place together when it ends well.
  StagedSet staged_;
  HtmlStyles styles_;  // POSQ, TEXTSTYLEQ, RECTSTYLEQ
  FileNamer OUTNAMEG;
  FileNamer IMAGENAMEG;
  AttributeReader ATTRIBUTE;
  platform::Dialogs* dialogs_;
  std::string DOCUMENTNAME;
  bool DOCUMENTOPEN = false;
  int32_t PAGENO = 0;
  int32_t TOTALPAGENO = 0;
  bool PAGEOPEN = false;
  bool SKIPCONTROL = false;
  int32_t BOXLEFT = 0, BOXTOP = 0, BOXRIGHT = 0, BOXBOTTOM = 0;
  std::string HYPERLINKTARGET;
  std::string HYPERLINK;
  bool ISHYPERLINK = false;
  std::string NAVFIRST, NAVLAST, NAVNEXT, NAVPRIOR, NAVPAGE0, NAVPAGETEXT, NAVGOPAGE;
  bool CREATESUBDIRECTORY = false;
  std::string IMAGESSUBDIRECTORY;
  std::string FILESSUBDIRECTORY;
  OutputFileList* OUTPUTFILEQUEUE = nullptr;
};

}  // namespace output
