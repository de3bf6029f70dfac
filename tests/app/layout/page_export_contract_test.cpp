// The report engine's page metafiles read back by the exporter's metafile
// reader: one emit call per control drawn, with its text, box, font and
// colours.
#include <gtest/gtest.h>

#include <map>

#include "app/layout/order_report_layout.h"
#include "output/metafile_parser.h"
#include "platform/print/page_metafile.h"
#include "platform/print/report_engine.h"

namespace app {
namespace {

using namespace platform::print;

// One recorded emitter call: its kind and, depending on the kind, the text with its string format,
// the line format or the box format; the remaining fields stay value-initialised.
struct Emitted {
  std::string kind;
  std::string text;
  output::STRINGFORMAT string;
  output::LINEFORMAT line;
  output::RECTFORMAT box;
};

// Records STRING, LINE and BOX calls with their formats, and every other emit as a kind-only
// entry. An unexpected shape therefore still takes its place in emitted and breaks the one-for-one
// comparison with the page items.
class Recorder : public output::IREPORTGENERATOR {
 public:
  std::vector<Emitted> emitted;
  int pages = 0;
  void Prepare() override {}
  uint8_t BeginDocument(int32_t) override { return 0; }
  uint8_t EndDocument() override { return 0; }
  // Counts pages; every call in this recorder that returns uint8_t returns 0.
  uint8_t BeginPage(std::string_view, int16_t, int16_t, int16_t, int16_t) override {
    ++pages;
    return 0;
  }
  uint8_t EndPage() override { return 0; }
  uint8_t AskTarget(bool) override { return 0; }
  std::string GetKindName() override { return "test"; }
  std::string GetDisplayName() override { return "test"; }
  std::string GetIconName() override { return ""; }
  void EmitArc(std::string_view, const output::ARCFORMAT&) override { Other("ARC"); }
  void MarkSection(bool, std::string_view) override {}
  void EmitCheck(std::string_view, std::string_view, const output::CHECKFORMAT&) override { Other("CHECK"); }
  void EmitChord(std::string_view, const output::ARCFORMAT&) override { Other("CHORD"); }
  void EmitEllipse(std::string_view, const output::ELLIPSEFORMAT&) override { Other("ELLIPSE"); }
  void EmitImage(std::string_view, std::string_view, const output::IMAGEFORMAT&) override { Other("IMAGE"); }
  void EmitLine(std::string_view, const output::LINEFORMAT& line) override {
    emitted.push_back({"LINE", "", {}, line, {}});
  }
  void EmitGroup(std::string_view, std::string_view, const output::GROUPFORMAT&) override { Other("GROUP"); }
  void EmitPie(std::string_view, const std::vector<output::SLICEFORMAT>&, const output::POS&) override {
    Other("PIE");
  }
  void EmitPolygon(std::string_view, const std::vector<output::POINTREC>&, const output::STYLE&) override {
    Other("POLYGON");
  }
  void EmitRadio(std::string_view, std::string_view, const output::RADIOFORMAT&) override { Other("RADIO"); }
  void EmitBox(std::string_view, const output::RECTFORMAT& box) override {
    emitted.push_back({"BOX", "", {}, {}, box});
  }
  void EmitString(std::string_view, std::string_view text, const output::STRINGFORMAT& s) override {
    emitted.push_back({"STRING", std::string(text), s, {}, {}});
  }
  void EmitText(std::string_view, const std::vector<output::TEXTLINE>&) override { Other("TEXT"); }
  void SetFileList(output::OutputFileList*) override {}
  bool ListsFiles() override { return false; }

 private:
  void Other(const char* kind) { emitted.push_back({kind, "", {}, {}, {}}); }
};

// Keeps each message number passed to Throw, so the test can require that the parser raised none.
class Errors : public output::ErrorService {
 public:
  void SetFile(std::string_view) override {}
  void SetField(std::string_view) override {}
  void SetErrorText(std::string_view) override {}
  int Throw(int message) override {
    thrown.push_back(message);
    return 3;
  }
  std::vector<int> thrown;
};

// One customer with one phone, one order with two items and the customer totals; the ten bands
// must fit on a single page.
TEST(PageExportContractTest, EveryControlComesBackAsOneObject) {
  LayoutResource res;
  ASSERT_EQ(LoadOrderReportLayout(&res), 0);
  const ReportLayout& layout = *res.FindReport(kReportName);
  // CUST:NAME gets a text with &, <, > and trailing spaces, ITEM:PRICE a right-aligned figure, and
  // every other control "7".
  FunctionBinding binding([](const ControlLayout& c) -> std::string {
    if (c.use == "CUST:NAME") return "Smith & Sons <Ltd>                 ";
    if (c.use == "ITEM:PRICE") return "     12.50";
    return "7";
  });
  struct Keep : PageSink {
    int WritePage(const PageModel& page) override {
      pages.push_back(page);
      return 0;
    }
    std::vector<PageModel> pages;
  } sink;
  FontCatalog fonts;
  ReportEngine engine(layout, fonts, binding, sink);
  engine.SetPrintMode(kPrintModeSections);
  engine.Open();
  engine.SetPageNumbering("?REPORTPAGENUMBER");
  for (int band : {4, 41, 53, 48, 80, 70, 70, 89, -2, 57}) ASSERT_EQ(engine.PrintBand(band), kPrintOk);
  ASSERT_EQ(engine.Close(), kPrintOk);
  ASSERT_EQ(sink.pages.size(), 1u);
  const PageModel& page = sink.pages[0];
  const std::vector<uint8_t> bytes = PageToMetafile(page);

  Recorder recorder;
  Errors errors;
  output::MetafileParser parser;
  // StartPage names the page and attaches the recorder and error service. Then OpenBuffer takes
  // the bytes, ReadHeader reads the page box of 8500 by 11000, the recorder's BeginPage opens the
  // page, and ParseRecords makes the emit calls.
  parser.StartPage("PAGE00001.WMF", &recorder, &errors);
  ASSERT_EQ(parser.OpenBuffer(bytes), 0);
  ASSERT_EQ(parser.ReadHeader(), 0);
  EXPECT_EQ(parser.BoxRight(), 8500);
  EXPECT_EQ(parser.BoxBottom(), 11000);
  recorder.BeginPage("PAGE00001.WMF", 0, 0, 0, 0);
  ASSERT_EQ(parser.ParseRecords(), 0);
  parser.ClearTables();
  EXPECT_TRUE(errors.thrown.empty());

  // Emitted entry i must answer page item i: the same count and the same order.
  ASSERT_EQ(recorder.emitted.size(), page.items.size());
  for (size_t i = 0; i < page.items.size(); ++i) {
    const Emitted& e = recorder.emitted[i];
    const PageItem& item = page.items[i];
    if (auto* t = std::get_if<PageText>(&item.shape)) {
      ASSERT_EQ(e.kind, "STRING") << i;
      EXPECT_EQ(e.text, t->text);
      EXPECT_EQ(e.string.pos, (output::POS{t->box.top, t->box.left, t->box.bottom, t->box.right}));
      EXPECT_EQ(e.string.LEFTTEXT, t->x);
      EXPECT_EQ(e.string.TOPTEXT, t->y);
      EXPECT_EQ(e.string.FACE, t->font.face);
      EXPECT_EQ(e.string.SIZE, t->font.points);
      // STYLE holds the weight below 4096 and adds 4096 for italic, so regular is 400 and bold
      // italic is 700 + 4096 = 4796.
      EXPECT_EQ(e.string.STYLE % 4096, IsBold(t->font.style) ? 700 : 400);
      EXPECT_EQ(e.string.STYLE >= 4096, IsItalic(t->font.style));
      // Transparent strings have no background; the page number a white one.
      EXPECT_EQ(e.string.BACKGROUNDCOLOR, t->background == kNoColour ? -1 : 0xFFFFFF) << t->text;
    } else if (auto* l = std::get_if<PageLine>(&item.shape)) {
      ASSERT_EQ(e.kind, "LINE") << i;
      EXPECT_EQ(e.line.pos, (output::POS{l->y1, l->x1, l->y2, l->x2}));
      EXPECT_EQ(e.line.WIDTH, l->width);
      EXPECT_EQ(e.line.COLOR, 0);
    } else {
      const PageBox& b = std::get<PageBox>(item.shape);
      ASSERT_EQ(e.kind, "BOX") << i;
      EXPECT_EQ(e.box.pos, (output::POS{b.box.top, b.box.left, b.box.bottom, b.box.right}));
      EXPECT_EQ(e.box.style.BORDERWIDTH, b.border_width);
      EXPECT_EQ(e.box.style.BACKGROUNDCOLOR, b.fill == kNoColour ? -1 : 0xFFFFFF);
    }
  }
  // Counted by text: the name arrives without its trailing spaces, and the price appears once for
  // each of the two item bands printed.
  std::map<std::string, int> texts;
  for (const Emitted& e : recorder.emitted) texts[e.text]++;
  EXPECT_EQ(texts["Report of Orders by Customer"], 1);
  EXPECT_EQ(texts["Customer Totals"], 1);
  EXPECT_EQ(texts["Smith & Sons <Ltd>"], 1);  // the bytes as drawn; escaping is the writer's job
  EXPECT_EQ(texts["     12.50"], 2);
  EXPECT_EQ(texts["1"], 1);  // the page number
}

}  // namespace
}  // namespace app
