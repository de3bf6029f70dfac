// Feeds arbitrary bytes to the page metafile reader as one page. Any result
// is fine; a crash, a hang or a sanitizer report is a bug.
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/metafile_parser.h"

namespace {

// Swallows every error report, so a fuzz run prints nothing while the parser still gets a result
// code from Throw.
class QuietErrors : public output::ErrorService {
 public:
  void SetFile(std::string_view) override {}
  void SetField(std::string_view) override {}
  void SetErrorText(std::string_view) override {}
  // Answers 0 only for kMsgMissingId and 3 for every other message.
  int Throw(int message) override { return message == output::kMsgMissingId ? 0 : 3; }
};

// Touches every field it is given so that the sanitizers see the records.
class SinkGenerator : public output::IREPORTGENERATOR {
 public:
  // The document and page hooks have no effect and return 0 for every call.
  void Prepare() override {}
  uint8_t BeginDocument(int32_t) override { return 0; }
  uint8_t EndDocument() override { return 0; }
  uint8_t BeginPage(std::string_view, int16_t, int16_t, int16_t, int16_t) override { return 0; }
  uint8_t EndPage() override { return 0; }
  uint8_t AskTarget(bool) override { return 0; }
  std::string GetKindName() override { return "FUZZ"; }
  std::string GetDisplayName() override { return "Fuzz"; }
  std::string GetIconName() override { return ""; }
  // Each Emit call reads its strings byte by byte and one or two numeric fields, so a view or
  // structure the parser passes in is actually touched.
  void EmitArc(std::string_view c, const output::ARCFORMAT& a) override { Sum(c, a.ENDX); }
  void MarkSection(bool, std::string_view s) override { Sum(s, 0); }
  void EmitCheck(std::string_view c, std::string_view t, const output::CHECKFORMAT& k) override {
    Sum(c, k.CHECKED);
    Sum(t, k.PROMPT.SIZE);
  }
  void EmitChord(std::string_view c, const output::ARCFORMAT& a) override { Sum(c, a.STARTY); }
  void EmitEllipse(std::string_view c, const output::ELLIPSEFORMAT& e) override {
    Sum(c, e.pos.RIGHT);
  }
  void EmitImage(std::string_view c, std::string_view f, const output::IMAGEFORMAT& i) override {
    Sum(c, static_cast<int64_t>(i.EMBEDSTART));
    Sum(f, 0);
  }
  void EmitLine(std::string_view c, const output::LINEFORMAT& l) override { Sum(c, l.WIDTH); }
  void EmitGroup(std::string_view c, std::string_view t, const output::GROUPFORMAT& g) override {
    Sum(c, g.X2);
    Sum(t, g.HEADER.SIZE);
  }
  void EmitPie(std::string_view c, const std::vector<output::SLICEFORMAT>& s,
               const output::POS& p) override {
    Sum(c, static_cast<int64_t>(s.size()) + p.TOP);
  }
  void EmitPolygon(std::string_view c, const std::vector<output::POINTREC>& p,
                   const output::STYLE& s) override {
    // Every point is read, not only the first, so the whole vector the parser built passes under
    // the sanitizers.
    for (const auto& pt : p) total_ += pt.XPOS;
    Sum(c, s.BORDERWIDTH);
  }
  void EmitRadio(std::string_view c, std::string_view t, const output::RADIOFORMAT& r) override {
    Sum(c, r.CHECKED);
    Sum(t, r.OUTER.pos.LEFT);
  }
  void EmitBox(std::string_view c, const output::RECTFORMAT& r) override {
    Sum(c, r.style.BACKGROUNDCOLOR);
  }
  void EmitString(std::string_view c, std::string_view t, const output::STRINGFORMAT& s) override {
    Sum(c, s.COLOR);
    Sum(t, 0);
    Sum(s.FACE, 0);
  }
  void EmitText(std::string_view c, const std::vector<output::TEXTLINE>& l) override {
    // Each line's text and format size are read, so every element of the vector is touched.
    for (const auto& line : l) Sum(line.TEXT, line.FORMAT.SIZE);
    Sum(c, 0);
  }
  // No output file list is kept, and ListsFiles answers false.
  void SetFileList(output::OutputFileList*) override {}
  bool ListsFiles() override { return false; }

 private:
  // Adds each byte of s, taken as unsigned char, and then v to total_; the sum is never read and
  // exists only to force the reads.
  void Sum(std::string_view s, int64_t v) {
    for (char ch : s) total_ += static_cast<unsigned char>(ch);
    total_ += v;
  }
  int64_t total_ = 0;
};

}  // namespace

// The error service, generator and parser are built fresh for each input, so nothing carries over
// from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietErrors errors;
  SinkGenerator generator;
  output::MetafileParser parser;
  // Two pages through one reader: the state kept between pages is fuzzed too.
  for (int page = 0; page < 2; ++page) {
    // Each page starts with the same name, generator and error service before the buffer is
    // opened.
    parser.StartPage("fuzz.wmf", &generator, &errors);
    // A buffer that fails to open ends the whole input, even on the second page.
    if (parser.OpenBuffer(std::span<const uint8_t>(data, size)) != 0) return 0;
    // Records are parsed only when ReadHeader returns 0; on both paths the file is closed and the
    // tables are cleared before the next page.
    if (parser.ReadHeader() == 0) parser.ParseRecords();
    parser.CloseFile();
    parser.ClearTables();
  }
  return 0;
}
