// Test doubles: a generator that records every call and an error service
// that records every message.
#pragma once

#include <string>
#include <vector>

#include "output/error_service.h"
#include "output/report_generator.h"

namespace output::testing {

// One message passed to RecordingErrors::Throw, with the file, field and error text that were set
// when it was thrown.
struct Reported {
  int message = 0;
  std::string file;
  std::string field;
  std::string error_text;
};

// Error service that stores each thrown message instead of showing it, and returns a fixed answer.
class RecordingErrors : public ErrorService {
 public:
  // The answer Throw returns; it is 3 unless the test passes another.
  explicit RecordingErrors(int answer = 3) : answer_(answer) {}
  void SetFile(std::string_view file) override { file_ = file; }
  void SetField(std::string_view field) override { field_ = field; }
  void SetErrorText(std::string_view text) override { error_text_ = text; }
  // Copies the current file, field and error text into the record. Then only the field is cleared,
  // so a field applies to one message while the file and text carry over to later ones.
  int Throw(int message) override {
    reported.push_back({message, file_, field_, error_text_});
    field_.clear();
    return answer_;
  }
  std::vector<Reported> reported;

 private:
  int answer_;
  std::string file_, field_, error_text_;
};

// One logged generator call: the operation name, the comment argument when there is one, and a
// text such as a file name, a count or the drawn string.
struct Call {
  std::string op;  // "EmitString", "BeginPage", ...
  std::string comment;
  std::string text;
};

// Generator that draws nothing: each method logs a Call and keeps its format argument in a public
// vector so tests can inspect it. Its results come from the public fields, which lets a test make
// it refuse.
class RecordingGenerator : public IREPORTGENERATOR {
 public:
  void Prepare() override { Log("Prepare"); }
  // Logs the page count as text and returns begin_document_result; a nonzero value makes the
  // exporter stop before any page.
  uint8_t BeginDocument(int32_t n) override {
    Log("BeginDocument", "", std::to_string(n));
    return begin_document_result;
  }
  uint8_t EndDocument() override {
    Log("EndDocument");
    return 0;
  }
  uint8_t BeginPage(std::string_view file, int16_t l, int16_t t, int16_t r, int16_t b) override {
    Log("BeginPage", "", std::string(file));
    // Overwritten on every page, so only the last page's frame remains.
    box = {t, l, b, r};
    return 0;
  }
  uint8_t EndPage() override {
    Log("EndPage");
    // A nonzero end_page_result makes the exporter stop after the current page.
    return end_page_result;
  }
  // Asks nothing; it only logs whether the call was forced and reports success.
  uint8_t AskTarget(bool force) override {
    Log("AskTarget", "", force ? "1" : "0");
    return 0;
  }
  std::string GetKindName() override { return "REC"; }
  std::string GetDisplayName() override { return display_name; }
  // The progress window shows this icon name, "~REC.ICO".
  std::string GetIconName() override { return "~REC.ICO"; }
  void EmitArc(std::string_view c, const ARCFORMAT& a) override {
    Log("EmitArc", c);
    arcs.push_back(a);
  }
  void MarkSection(bool starting, std::string_view name) override {
    Log(starting ? "SectionStart" : "SectionEnd", "", std::string(name));
  }
  void EmitCheck(std::string_view c, std::string_view t, const CHECKFORMAT& k) override {
    Log("EmitCheck", c, t);
    checks.push_back(k);
  }
  void EmitChord(std::string_view c, const ARCFORMAT& a) override {
    Log("EmitChord", c);
    arcs.push_back(a);
  }
  void EmitEllipse(std::string_view c, const ELLIPSEFORMAT& e) override {
    Log("EmitEllipse", c);
    ellipses.push_back(e);
  }
  void EmitImage(std::string_view c, std::string_view file, const IMAGEFORMAT& i) override {
    Log("EmitImage", c, file);
    images.push_back(i);
  }
  void EmitLine(std::string_view c, const LINEFORMAT& l) override {
    Log("EmitLine", c);
    lines.push_back(l);
  }
  void EmitGroup(std::string_view c, std::string_view t, const GROUPFORMAT& g) override {
    Log("EmitGroup", c, t);
    groups.push_back(g);
  }
  // Unlike the other emitters, a pie replaces the slices and box kept so far, and a polygon
  // likewise replaces its points and style. Only the latest one is kept.
  void EmitPie(std::string_view c, const std::vector<SLICEFORMAT>& s, const POS& p) override {
    Log("EmitPie", c, std::to_string(s.size()));
    slices = s;
    pie_box = p;
  }
  void EmitPolygon(std::string_view c, const std::vector<POINTREC>& p, const STYLE& s) override {
    Log("EmitPolygon", c, std::to_string(p.size()));
    points = p;
    polygon_style = s;
  }
  void EmitRadio(std::string_view c, std::string_view t, const RADIOFORMAT& r) override {
    Log("EmitRadio", c, t);
    radios.push_back(r);
  }
  void EmitBox(std::string_view c, const RECTFORMAT& r) override {
    Log("EmitBox", c);
    boxes.push_back(r);
  }
  void EmitString(std::string_view c, std::string_view t, const STRINGFORMAT& s) override {
    Log("EmitString", c, t);
    strings.push_back(s);
  }
  void EmitText(std::string_view c, const std::vector<TEXTLINE>& l) override {
    Log("EmitText", c, std::to_string(l.size()));
    text_blocks.push_back(l);
  }
  void SetFileList(OutputFileList* list) override { file_list = list; }
  bool ListsFiles() override { return lists_files; }

  // Returns just the operation names of calls, in order, for comparing whole call sequences.
  std::vector<std::string> Ops() const {
    std::vector<std::string> ops;
    for (const Call& c : calls) ops.push_back(c.op);
    return ops;
  }

  std::vector<Call> calls;
  std::vector<ARCFORMAT> arcs;
  std::vector<CHECKFORMAT> checks;
  std::vector<ELLIPSEFORMAT> ellipses;
  std::vector<IMAGEFORMAT> images;
  std::vector<LINEFORMAT> lines;
  std::vector<GROUPFORMAT> groups;
  std::vector<SLICEFORMAT> slices;
  POS pie_box;
  std::vector<POINTREC> points;
  STYLE polygon_style;
  std::vector<RADIOFORMAT> radios;
  std::vector<RECTFORMAT> boxes;
  std::vector<STRINGFORMAT> strings;
  std::vector<std::vector<TEXTLINE>> text_blocks;
  POS box;
  OutputFileList* file_list = nullptr;
  // Returned by ListsFiles; false unless a test sets it.
  bool lists_files = false;
  uint8_t begin_document_result = 0;
  uint8_t end_page_result = 0;
  // Returned by GetDisplayName; the progress window shows it as "Exporting to Recorder".
  std::string display_name = "Recorder";

 private:
  // comment and text default to empty strings, so calls without them log blanks.
  void Log(std::string op, std::string_view comment = {}, std::string_view text = {}) {
    calls.push_back({std::move(op), std::string(comment), std::string(text)});
  }
};

}  // namespace output::testing
