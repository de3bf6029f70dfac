/*
 * Tests MetafileParser on metafile pages built with WmfWriter: emitted objects are checked through
 * RecordingGenerator and reported problems through RecordingErrors. Every test drives the parser
 * in the same order. StartPage names the page and binds the generator and error sink; OpenBuffer
 * or OpenFile comes next, then ReadHeader. ParseRecords runs only once the header returned 0,
 * followed by CloseFile, with ParseBytes also calling ClearTables. Cases cover header rejection,
 * unit scaling, each object kind, styles, reuse of object numbers, error messages and fields,
 * skipped records, objects continued across pages, window origins and random mutation.
 */
#include "output/metafile_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/print/wmf_writer.h"
#include "tests/output/recording_generator.h"

namespace output {
namespace {

using platform::WmfRect;
using platform::WmfWriter;
using testing::RecordingErrors;
using testing::RecordingGenerator;

// Return codes of ReadHeader and ParseRecords. `records` stays 0 when the header fails, so a
// nonzero sum means some step failed.
struct ParseRun {
  int header = 0;
  int records = 0;
};

// Parses one page from memory. Passing `parser` reuses one instance across calls so state can
// carry from page to page; otherwise a fresh local parser is used.
ParseRun ParseBytes(const std::vector<uint8_t>& bytes, RecordingGenerator& gen,
                    RecordingErrors& errors, MetafileParser* parser = nullptr) {
  MetafileParser own;
  MetafileParser& p = parser != nullptr ? *parser : own;
  p.StartPage("page1.wmf", &gen, &errors);
  ParseRun run;
  EXPECT_EQ(p.OpenBuffer(bytes), 0);
  run.header = p.ReadHeader();
  // Records are only parsed behind a header that returned 0.
  if (run.header == 0) run.records = p.ParseRecords();
  p.CloseFile();
  p.ClearTables();
  return run;
}

// A writer with a font, a black pen and a white brush selected.
WmfWriter PageWriter(uint16_t units_per_inch = 1000) {
  WmfWriter w(WmfRect{0, 0, 8500, 11000}, units_per_inch);
  platform::WmfFont font;
  font.height = -139;  // 10 points at 1000 units per inch
  font.face = "Arial";
  w.CreateFont(font);
  // The width of 10 here is the line width that later tests expect on lines and group frames.
  w.CreatePen(0, 10, 0x000000);
  w.CreateBrush(0, 0xFFFFFF);
  return w;
}

TEST(MetafileParserHeader, RejectsDamagedFiles) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int message;
  };
  // A valid page; the damaged variants below are copies of it.
  std::vector<uint8_t> good = PageWriter().Finish();
  std::vector<uint8_t> bad_key = good;
  // Inverting every bit of the first byte spoils the key at the start of the file.
  bad_key[0] ^= 0xFF;
  std::vector<uint8_t> zero_units = good;
  // Per the case name, these two bytes hold the units per inch; zero must make the header be
  // refused.
  zero_units[14] = zero_units[15] = 0;
  // Thirty bytes cut off inside the headers, and three bytes cut off inside the key.
  std::vector<uint8_t> short_header(good.begin(), good.begin() + 30);
  std::vector<uint8_t> tiny(good.begin(), good.begin() + 3);

  WmfWriter zero_size = PageWriter();
  // Per the case names, a record declaring a size of 0 words and another declaring 1 word. Both
  // must be refused as not a metafile.
  zero_size.Raw(std::vector<uint8_t>{0, 0, 0, 0, 0x1E, 0});
  WmfWriter one_word = PageWriter();
  one_word.Raw(std::vector<uint8_t>{1, 0, 0, 0, 0x1E, 0});
  // claims 100 words but the file ends after 8 bytes
  std::vector<uint8_t> truncated = PageWriter().Finish();
  // The end record occupies the last six bytes (see partial_size below). The new record goes in
  // front of it, and resizing then drops the end record, so the file stops 8 bytes into a record
  // that claims 100 words.
  truncated.insert(truncated.end() - 6, {100, 0, 0, 0, 0x1B, 0x04, 1, 2});
  truncated.resize(truncated.size() - 6);
  std::vector<uint8_t> partial_size = PageWriter().Finish();
  partial_size.resize(partial_size.size() - 6);  // drop the end record
  // A lone byte after the last full record leaves a size word that cannot be read whole.
  partial_size.push_back(3);                     // and leave a stray byte

  std::vector<Case> cases = {
      {"bad key", bad_key, kMsgNotWmf},
      {"zero units per inch", zero_units, kMsgNotWmf},
      {"shorter than both headers", short_header, kMsgNotWmf},
      {"shorter than the key", tiny, kMsgNotWmf},
      {"record of size 0", zero_size.Finish(), kMsgNotWmf},
      {"record of size 1", one_word.Finish(), kMsgNotWmf},
      {"record past the end", truncated, kMsgReadFailed},
      {"partial size word", partial_size, kMsgReadFailed},
  };
  // Each damaged file must produce exactly one error, with the case's message and the page name
  // exactly as given to StartPage.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingGenerator gen;
    RecordingErrors errors;
    ParseRun run = ParseBytes(c.bytes, gen, errors);
    // Either the header or the record pass must return nonzero.
    EXPECT_NE(run.header + run.records, 0);
    ASSERT_EQ(errors.reported.size(), 1u);
    EXPECT_EQ(errors.reported[0].message, c.message);
    EXPECT_EQ(errors.reported[0].file, "page1.wmf");
  }
}

TEST(MetafileParserHeader, StructuralErrorsEndThePageEvenWhenIgnored) {
  // An error service answering 0 must not make the reader spin on a record
  // it cannot step over.
  WmfWriter w = PageWriter();
  w.Raw(std::vector<uint8_t>{0, 0, 0, 0, 0x1E, 0});
  RecordingGenerator gen;
  // Even with the error sink answering 0, the run must end with kResultFatal.
  RecordingErrors errors(/*answer=*/0);
  ParseRun run = ParseBytes(w.Finish(), gen, errors);
  EXPECT_EQ(run.records, kResultFatal);
}

TEST(MetafileParserHeader, BoundingBoxAndUnits) {
  struct Case {
    uint16_t units;
    int32_t expected_left;  // thousandths of an inch for x = 100
  };
  // Expected left is 100 * 1000 / units in integer arithmetic: 100 at 1000, 200 at 500, and 69 at
  // 1440 (100000 / 1440 truncated).
  for (Case c : {Case{1000, 100}, Case{500, 200}, Case{1440, 69}}) {
    SCOPED_TRACE(c.units);
    WmfWriter w(WmfRect{0, 0, 4000, 5000}, c.units);
    w.CreatePen(0, 1, 0);
    w.CreateBrush(0, 0xFFFFFF);
    w.BeginObject("BOX");
    w.Rectangle(WmfRect{100, 100, 300, 300});
    w.EndObject("BOX");
    MetafileParser p;
    RecordingGenerator gen;
    RecordingErrors errors;
    p.StartPage("p.wmf", &gen, &errors);
    std::vector<uint8_t> bytes = w.Finish();
    ASSERT_EQ(p.OpenBuffer(bytes), 0);
    ASSERT_EQ(p.ReadHeader(), 0);
    // The page's right edge of 4000 units, in thousandths of an inch: 8000 at 500, and 2777 at
    // 1440.
    EXPECT_EQ(p.BoxRight(), static_cast<int16_t>(4000 * 1000 / c.units));
    ASSERT_EQ(p.ParseRecords(), 0);
    ASSERT_EQ(gen.boxes.size(), 1u);
    EXPECT_EQ(gen.boxes[0].pos.LEFT, c.expected_left);
    // Bottom follows the same scaling: 300 at 1000, 600 at 500, 208 at 1440.
    EXPECT_EQ(gen.boxes[0].pos.BOTTOM, static_cast<int32_t>(300 * 1000 / c.units));
  }
}

TEST(MetafileParserFile, OpensFilesAndReportsMissingOnes) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("fennel_parser_file_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "page1.wmf").string();
  WmfWriter w = PageWriter();
  w.BeginObject("STRING");
  w.ExtTextOut(100, 200, "Hello");
  w.EndObject("STRING");
  ASSERT_TRUE(w.SaveTo(path));

  MetafileParser p;
  RecordingGenerator gen;
  RecordingErrors errors;
  p.StartPage(path + "   ", &gen, &errors);  // page queue names are blank-padded
  ASSERT_EQ(p.OpenFile(), 0);
  ASSERT_EQ(p.ReadHeader(), 0);
  ASSERT_EQ(p.ParseRecords(), 0);
  EXPECT_EQ(p.CloseFile(), 0);
  ASSERT_EQ(gen.Ops(), std::vector<std::string>{"EmitString"});
  EXPECT_EQ(gen.calls[0].text, "Hello");

  // The same parser is reused for a second page. A missing file must report kMsgOpenFailed with
  // the full path and a non-empty system error text.
  p.StartPage((dir / "missing.wmf").string(), &gen, &errors);
  EXPECT_NE(p.OpenFile(), 0);
  ASSERT_EQ(errors.reported.size(), 1u);
  EXPECT_EQ(errors.reported[0].message, kMsgOpenFailed);
  EXPECT_EQ(errors.reported[0].file, (dir / "missing.wmf").string());
  EXPECT_FALSE(errors.reported[0].error_text.empty());
  std::filesystem::remove_all(dir);
}

// Objects are emitted when their end markers are read, one per marker. The blank-named image and
// the unknown WIDGET produce nothing, which puts the image at call 7 and the counted text at call
// 10.
TEST(MetafileParserObjects, OneEmitPerEndMarkerInFileOrder) {
  WmfWriter w = PageWriter();
  w.BeginSection("DETAIL");
  w.BeginObject("STRING", "HTML(SKIP=1)");
  w.ExtTextOut(100, 100, "Name");
  w.EndObject("STRING");
  w.BeginObject("BOX");
  w.Rectangle(WmfRect{10, 20, 110, 220});
  w.EndObject("BOX");
  w.BeginObject("LINE");
  w.MoveTo(0, 500);
  w.LineTo(1000, 500);
  w.EndObject("LINE");
  w.BeginObject("ELLIPSE");
  w.Ellipse(WmfRect{0, 0, 50, 50});
  w.EndObject("ELLIPSE");
  w.BeginObject("ARC");
  w.Arc(WmfRect{0, 0, 50, 50}, {0, 25}, {50, 25});
  w.EndObject("ARC");
  w.BeginObject("CHORD");
  w.Chord(WmfRect{0, 0, 50, 50}, {0, 25}, {50, 25});
  w.EndObject("CHORD");
  w.BeginObject("IMAGE");
  w.MarkText("   ");  // blank image name: no emit
  w.EndObject("IMAGE");
  w.BeginObject("IMAGE");
  w.MarkText("C:\\tmp\\logo.bmp");
  w.SetStretchBltMode(3);
  // Placed at x 10, y 20 with width 100 and height 50. The expected POS below lists top 20, left
  // 10, bottom 70, right 110.
  w.StretchDib(10, 20, 100, 50, std::vector<uint8_t>(40, 0));
  w.EndObject("IMAGE");
  w.BeginObject("PIE");
  // Two pie calls inside one object give two slices sharing the same bounding box.
  w.Pie(WmfRect{0, 0, 100, 100}, {100, 50}, {50, 0});
  w.Pie(WmfRect{0, 0, 100, 100}, {50, 0}, {100, 50});
  w.EndObject("PIE");
  w.BeginObject("POLYGON");
  std::vector<platform::WmfPoint> tri = {{0, 0}, {10, 0}, {5, 8}};
  w.Polygon(tri);
  w.EndObject("POLYGON");
  w.BeginObject("SMARTSTRING");
  w.MarkCountedText("counted");
  w.EndObject("SMARTSTRING");
  w.BeginObject("WIDGET");  // unknown kinds are ignored
  w.EndObject("WIDGET");
  w.EndSection("DETAIL");

  RecordingGenerator gen;
  RecordingErrors errors;
  ParseRun run = ParseBytes(w.Finish(), gen, errors);
  EXPECT_EQ(run.records, 0);
  EXPECT_TRUE(errors.reported.empty());
  std::vector<std::string> expected = {
      "SectionStart", "EmitString", "EmitBox",   "EmitLine",    "EmitEllipse",
      "EmitArc",      "EmitChord",  "EmitImage", "EmitPie",     "EmitPolygon",
      "EmitString",   "SectionEnd"};
  EXPECT_EQ(gen.Ops(), expected);
  EXPECT_EQ(gen.calls[0].text, "DETAIL");
  EXPECT_EQ(gen.calls[1].comment, "HTML(SKIP=1)");
  EXPECT_EQ(gen.calls[1].text, "Name");
  EXPECT_EQ(gen.calls[10].text, "counted");
  // the image is looked for in the page's directory, under its own name
  EXPECT_EQ(gen.calls[7].text, "logo.bmp");
  ASSERT_EQ(gen.images.size(), 1u);
  EXPECT_EQ(gen.images[0].STRETCHMODE, 3);
  EXPECT_EQ((POS{20, 10, 70, 110}), gen.images[0].pos);
  EXPECT_EQ(gen.slices.size(), 2u);
  EXPECT_EQ((POS{0, 0, 100, 100}), gen.pie_box);
  EXPECT_EQ(gen.points.size(), 3u);
  EXPECT_EQ(gen.points[2].YPOS, 8);
  EXPECT_EQ(gen.lines[0].pos.RIGHT, 1000);
  EXPECT_EQ(gen.lines[0].WIDTH, 10);
}

// EMBEDSTART is a 1-based offset into the page bytes. So bytes[at - 1] must be the first byte of
// the bitmap header, set to 40 here.
TEST(MetafileParserObjects, ImageEmbedStartPointsAtTheBitmap) {
  WmfWriter w = PageWriter();
  w.BeginObject("IMAGE");
  w.MarkText("pic.bmp");
  std::vector<uint8_t> dib(40, 0);
  dib[0] = 40;  // biSize
  w.StretchDib(0, 0, 10, 10, dib);
  w.EndObject("IMAGE");
  std::vector<uint8_t> bytes = w.Finish();
  RecordingGenerator gen;
  RecordingErrors errors;
  ParseBytes(bytes, gen, errors);
  ASSERT_EQ(gen.images.size(), 1u);
  uint32_t at = gen.images[0].EMBEDSTART;
  ASSERT_LT(at + 3, bytes.size());
  EXPECT_EQ(bytes[at - 1], 40);  // 1-based position of the bitmap header
}

TEST(MetafileParserStyles, NoneColoursAndTextBackgrounds) {
  WmfWriter w = PageWriter();
  // Style 1 on the brush and style 5 on the pen must come out as colour -1 on the box that
  // follows, with background style 1.
  w.CreateBrush(1, 0x123456);  // hollow
  w.CreatePen(5, 1, 0x654321);  // null pen
  w.BeginObject("BOX");
  w.Rectangle(WmfRect{0, 0, 10, 10});
  w.EndObject("BOX");
  // Background mode 1 gives strings a -1 background. Mode 2 with a background colour gives that
  // colour.
  w.SetBkMode(1);
  w.BeginObject("STRING");
  w.ExtTextOut(0, 0, "transparent");
  w.EndObject("STRING");
  w.SetBkMode(2);
  w.SetBkColor(0x00FF00);
  w.SetTextColor(0x0000FF);
  w.BeginObject("STRING");
  w.ExtTextOut(0, 0, "opaque");
  w.EndObject("STRING");
  RecordingGenerator gen;
  RecordingErrors errors;
  ParseBytes(w.Finish(), gen, errors);
  ASSERT_EQ(gen.boxes.size(), 1u);
  EXPECT_EQ(gen.boxes[0].style.BACKGROUNDCOLOR, -1);
  EXPECT_EQ(gen.boxes[0].style.BACKGROUNDSTYLE, 1);
  EXPECT_EQ(gen.boxes[0].style.BORDERCOLOR, -1);
  ASSERT_EQ(gen.strings.size(), 2u);
  EXPECT_EQ(gen.strings[0].BACKGROUNDCOLOR, -1);
  EXPECT_EQ(gen.strings[1].BACKGROUNDCOLOR, 0x00FF00);
  EXPECT_EQ(gen.strings[1].COLOR, 0x0000FF);
  EXPECT_EQ(gen.strings[1].FACE, "Arial");
  // A height of -139 at 1000 units per inch must come out as size 10 with weight 400.
  EXPECT_EQ(gen.strings[1].SIZE, 10);
  EXPECT_EQ(gen.strings[1].STYLE, 400);
}

TEST(MetafileParserStyles, TextBoxFromRectangleOrFontEstimate) {
  WmfWriter w = PageWriter();
  platform::WmfFont bold;
  bold.height = -139;
  bold.weight = 700;
  bold.italic = true;
  bold.underline = true;
  bold.escapement = 900;
  bold.face = "Times New Roman";
  w.CreateFont(bold);
  w.BeginObject("STRING");
  // With a clipping rectangle, the string's box is that rectangle and the reference point gives
  // TOPTEXT and LEFTTEXT. STYLE adds two flag values for italic and underline to weight 700, and
  // an escapement of 900 gives angle 90.
  w.ExtTextOut(500, 1000, "Total", platform::kEtoClipped, WmfRect{490, 990, 2500, 1200});
  w.EndObject("STRING");
  w.BeginObject("STRING");
  w.ExtTextOut(100, 200, "ab");
  w.EndObject("STRING");
  RecordingGenerator gen;
  RecordingErrors errors;
  ParseBytes(w.Finish(), gen, errors);
  ASSERT_EQ(gen.strings.size(), 2u);
  const STRINGFORMAT& a = gen.strings[0];
  EXPECT_EQ((POS{990, 490, 1200, 2500}), a.pos);
  EXPECT_EQ(a.TOPTEXT, 1000);
  EXPECT_EQ(a.LEFTTEXT, 500);
  EXPECT_EQ(a.STYLE, 700 + 4096 + 8192);
  EXPECT_EQ(a.ANGLE, 90);
  EXPECT_EQ(a.FACE, "Times New Roman");
  EXPECT_EQ(gen.calls[0].text, "Total");
  // 2 characters of a 10-point font: right = 100 + 2 * 10 * 5.5, bottom = 200 + 95
  EXPECT_EQ((POS{200, 100, 295, 210}), gen.strings[1].pos);
}

TEST(MetafileParserObjects, DeletedNumbersAreReused) {
  WmfWriter w(WmfRect{0, 0, 100, 100}, 1000);
  w.CreatePen(0, 3, 0);           // 0
  w.CreateBrush(0, 0x111111);     // 1
  w.CreateBrush(0, 0x222222);     // 2
  w.CreateBrush(0, 0x333333);     // 3
  w.DeleteObject(2);
  // Creating after deleting number 2 must hand out number 2 again.
  uint16_t reused = w.CreateBrush(0, 0x444444);
  ASSERT_EQ(reused, 2);
  w.SelectObject(1);
  w.SelectObject(2);  // must select the new brush, not a stale one
  w.BeginObject("BOX");
  w.Rectangle(WmfRect{0, 0, 10, 10});
  w.EndObject("BOX");
  RecordingGenerator gen;
  RecordingErrors errors;
  ParseBytes(w.Finish(), gen, errors);
  EXPECT_TRUE(errors.reported.empty());
  ASSERT_EQ(gen.boxes.size(), 1u);
  // The colour proves the new brush was selected; width 3 comes from pen 0.
  EXPECT_EQ(gen.boxes[0].style.BACKGROUNDCOLOR, 0x444444);
  EXPECT_EQ(gen.boxes[0].style.BORDERWIDTH, 3);
}

TEST(MetafileParserErrors, MissingIdsAndUnbalancedMarkers) {
  struct Case {
    const char* name;
    void (*build)(WmfWriter&);
    int message;
    const char* field;
  };
  // Each case writes one faulty record before a STRING object. ParseRecords must return 3, report
  // one error naming the missing thing in `field` (capitalisation as listed), and emit nothing,
  // not even the STRING.
  std::vector<Case> cases = {
      {"restore without save", [](WmfWriter& w) { w.RestoreDc(); }, kMsgMissingId,
       "Device Context"},
      {"end BOX without begin", [](WmfWriter& w) { w.EndObject("BOX"); }, kMsgInvalidControl,
       "BOX"},
      {"end TEXT without begin", [](WmfWriter& w) { w.EndObject("TEXT"); }, kMsgInvalidControl,
       "TEXT"},
      {"select unknown object", [](WmfWriter& w) { w.SelectObject(40); }, kMsgMissingId,
       "object"},
      {"delete unknown object",
       [](WmfWriter& w) { w.Record(platform::kMetaDeleteObject, std::vector<uint8_t>{40, 0}); },
       kMsgMissingId, "Object"},
      {"line without a pen",
       [](WmfWriter& w) {
         w.BeginObject("LINE");
         w.LineTo(5, 5);
       },
       kMsgMissingId, "Pen"},
      {"box without a brush",
       [](WmfWriter& w) {
         w.CreatePen(0, 1, 0);
         w.BeginObject("BOX");
         w.Rectangle(WmfRect{0, 0, 1, 1});
       },
       kMsgMissingId, "Brush"},
      {"text without a font", [](WmfWriter& w) { w.ExtTextOut(0, 0, "x"); }, kMsgMissingId,
       "Fonts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bare writer, unlike PageWriter, has no pen, brush or font unless the case creates them.
    WmfWriter w(WmfRect{0, 0, 100, 100}, 1000);
    c.build(w);
    w.BeginObject("STRING");  // nothing after the error is read
    w.EndObject("STRING");
    RecordingGenerator gen;
    RecordingErrors errors;
    ParseRun run = ParseBytes(w.Finish(), gen, errors);
    EXPECT_EQ(run.records, 3);
    ASSERT_EQ(errors.reported.size(), 1u);
    EXPECT_EQ(errors.reported[0].message, c.message);
    EXPECT_EQ(errors.reported[0].field, c.field);
    EXPECT_EQ(errors.reported[0].file, "page1.wmf");
    EXPECT_TRUE(gen.calls.empty());
  }
}

TEST(MetafileParserErrors, UnknownRecordsAndForeignEscapesAreSkipped) {
  WmfWriter w = PageWriter();
  w.Record(0x0103, std::vector<uint8_t>{1, 0});  // META_SETMAPMODE
  // an escape of someone else (no signature)
  w.Record(platform::kMetaEscape, std::vector<uint8_t>{15, 0, 4, 0, 0x11, 0x22, 11, 0});
  // a marker record cut before its command
  w.Record(platform::kMetaEscape, std::vector<uint8_t>{15, 0, 2, 0, 0x27, 0x05});
  w.BeginObject("STRING");
  w.ExtTextOut(0, 0, "kept");
  w.EndObject("STRING");
  RecordingGenerator gen;
  RecordingErrors errors;
  ParseRun run = ParseBytes(w.Finish(), gen, errors);
  EXPECT_EQ(run.records, 0);
  EXPECT_TRUE(errors.reported.empty());
  EXPECT_EQ(gen.Ops(), std::vector<std::string>{"EmitString"});
}

TEST(MetafileParserErrors, RecordsTooShortForTheirParameters) {
  WmfWriter w = PageWriter();
  // A rectangle record carrying only two parameters must be refused as not a metafile.
  w.Record(platform::kMetaRectangle, std::vector<uint8_t>{1, 0, 2, 0});
  RecordingGenerator gen;
  RecordingErrors errors;
  ParseRun run = ParseBytes(w.Finish(), gen, errors);
  EXPECT_NE(run.records, 0);
  ASSERT_EQ(errors.reported.size(), 1u);
  EXPECT_EQ(errors.reported[0].message, kMsgNotWmf);
}

// A caption, box and diagonal inside CHECK give a checked box. Two nested ellipses inside RADIO
// give a selected radio, whose outer and inner shapes are told apart by their left edges.
TEST(MetafileParserCompound, CheckRadioAndGroup) {
  WmfWriter w = PageWriter();
  w.BeginObject("CHECK");
  w.ExtTextOut(300, 100, "Paid");
  w.Rectangle(WmfRect{100, 100, 250, 250});
  w.MoveTo(100, 100);
  w.LineTo(250, 250);
  w.EndObject("CHECK");
  w.BeginObject("RADIO");
  w.ExtTextOut(300, 400, "Cash");
  w.Ellipse(WmfRect{100, 400, 250, 550});
  w.Ellipse(WmfRect{150, 450, 200, 500});
  w.EndObject("RADIO");
  // frame drawn from the start of the caption gap round to its end
  w.BeginObject("GROUP");
  w.ExtTextOut(120, 590, "Payment");
  w.MoveTo(110, 600);
  w.LineTo(100, 600);  // left piece of the top edge
  w.LineTo(100, 2000);
  w.LineTo(3000, 2000);
  w.LineTo(3000, 600);
  w.LineTo(900, 600);
  w.EndObject("GROUP");
  RecordingGenerator gen;
  RecordingErrors errors;
  ParseRun run = ParseBytes(w.Finish(), gen, errors);
  ASSERT_EQ(run.records, 0);
  ASSERT_EQ(gen.Ops(), (std::vector<std::string>{"EmitCheck", "EmitRadio", "EmitGroup"}));
  EXPECT_EQ(gen.calls[0].text, "Paid");
  EXPECT_EQ(gen.checks[0].CHECKED, 1);
  EXPECT_EQ(gen.checks[0].PROMPT.LEFTTEXT, 300);
  EXPECT_EQ((POS{100, 100, 250, 250}), gen.checks[0].pos);
  EXPECT_EQ(gen.calls[1].text, "Cash");
  EXPECT_EQ(gen.radios[0].CHECKED, 1);
  EXPECT_EQ(gen.radios[0].OUTER.pos.LEFT, 100);
  EXPECT_EQ(gen.radios[0].INNER.pos.LEFT, 150);
  EXPECT_EQ(gen.calls[2].text, "Payment");
  const GROUPFORMAT& g = gen.groups[0];
  EXPECT_EQ(g.HEADER.LEFTTEXT, 120);
  EXPECT_EQ(g.X1, 110);
  EXPECT_EQ(g.pos.LEFT, 100);
  EXPECT_EQ(g.pos.TOP, 600);
  EXPECT_EQ(g.pos.BOTTOM, 2000);
  EXPECT_EQ(g.pos.RIGHT, 3000);
  EXPECT_EQ(g.X2, 900);
  EXPECT_EQ(g.LINEWIDTH, 10);
}

TEST(MetafileParserCompound, TextBlockKeepsItsCommentOnTheNextPage) {
  MetafileParser parser;
  WmfWriter first = PageWriter();
  first.BeginObject("TEXT", "HTML(Hyperlink=a.htm)");
  first.ExtTextOut(0, 0, "line one");
  first.ExtTextOut(0, 200, "line two");
  // The first page ends its TEXT as continued, and the second page opens one as a continuation
  // with an empty comment. The same parser must join them into two blocks and keep the first
  // page's comment for the second emit.
  first.EndObject("TEXT", /*continuation=*/true);
  WmfWriter second = PageWriter();
  second.BeginObject("TEXT", "", /*continuation=*/true);
  second.ExtTextOut(0, 0, "line three");
  second.EndObject("TEXT");
  RecordingGenerator gen;
  RecordingErrors errors;
  ParseBytes(first.Finish(), gen, errors, &parser);
  ParseBytes(second.Finish(), gen, errors, &parser);
  EXPECT_TRUE(errors.reported.empty());
  ASSERT_EQ(gen.text_blocks.size(), 2u);
  EXPECT_EQ(gen.text_blocks[0].size(), 2u);
  EXPECT_EQ(gen.text_blocks[0][1].TEXT, "line two");
  EXPECT_EQ(gen.text_blocks[1].size(), 1u);
  EXPECT_EQ(gen.calls[1].comment, "HTML(Hyperlink=a.htm)");
}

TEST(MetafileParserCompound, WindowOriginShiftsCoordinates) {
  // At 500 units per inch, each unit is two thousandths of an inch.
  WmfWriter w = PageWriter(500);
  w.SetWindowOrg(-100, 50);
  w.BeginObject("BOX");
  w.Rectangle(WmfRect{0, 100, 10, 200});
  w.EndObject("BOX");
  RecordingGenerator gen;
  RecordingErrors errors;
  ParseBytes(w.Finish(), gen, errors);
  ASSERT_EQ(gen.boxes.size(), 1u);
  EXPECT_EQ(gen.boxes[0].pos.LEFT, 200);  // (100 + 0) * 2
  EXPECT_EQ(gen.boxes[0].pos.TOP, 100);   // (-50 + 100) * 2
}

// Mutations of a valid page: every outcome is fine except a crash, a hang or
// a read out of bounds (the sanitizers watch for those).
TEST(MetafileParserRobustness, SurvivesMutatedPages) {
  WmfWriter w = PageWriter();
  w.BeginObject("TEXT", "HTML(x)");
  w.ExtTextOut(0, 0, "abc", platform::kEtoOpaque, WmfRect{0, 0, 5, 5});
  w.EndObject("TEXT");
  w.BeginObject("POLYGON");
  std::vector<platform::WmfPoint> pts = {{0, 0}, {1, 1}, {2, 0}};
  w.Polygon(pts);
  w.EndObject("POLYGON");
  w.BeginObject("GROUP");
  w.MoveTo(0, 0);
  w.LineTo(1, 0);
  w.EndObject("GROUP");
  w.SaveDc();
  w.RestoreDc();
  w.MarkText("img.bmp");
  w.MarkCountedText("t");
  std::vector<uint8_t> base = w.Finish();
  std::mt19937 rng(1234);
  // A fixed seed keeps the 3000 mutated pages the same on every run.
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> bytes = base;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The first 40 bytes are never touched.
      size_t at = 40 + rng() % (bytes.size() - 40);
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<uint8_t>(rng()); break;
        // Truncation shortens the page for the remaining edits.
        case 1: bytes.resize(at); break;
        case 2: bytes[at] = static_cast<uint8_t>(0xFF); break;
      }
      // Stopping at 40 bytes or fewer keeps the modulus in the offset calculation above zero.
      if (bytes.size() <= 40) break;
    }
    RecordingGenerator gen;
    RecordingErrors errors;
    ParseBytes(bytes, gen, errors);
  }
}

}  // namespace
}  // namespace output
