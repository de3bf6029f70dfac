// MetafileParser reads one report page back from its placeable metafile and
// hands the report objects found between the report engine's begin and end
// markers to an output generator.
//
// Per page: StartPage -> OpenFile (or OpenBuffer) -> ReadHeader ->
// (generator BeginPage) -> ParseRecords -> (generator EndPage) -> CloseFile
// -> ClearTables. The object flags and the comments survive between pages so
// that a text block continued on the next page keeps its comment.
//
// Every input is untrusted: each record is bounds-checked against its own
// size and the file, each step advances at least one record header, and
// nothing is read past the 5000-byte record buffer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/draw_records.h"
#include "output/error_service.h"
#include "output/metafile_source.h"
#include "output/report_generator.h"

namespace output {

class MetafileParser {
 public:
  static constexpr size_t kRecordBuffer = 5000;
  static constexpr size_t kTextMax = 256;
  static constexpr size_t kCommentMax = 2048;

  MetafileParser() = default;
  ~MetafileParser();
  MetafileParser(const MetafileParser&) = delete;
  MetafileParser& operator=(const MetafileParser&) = delete;

  void StartPage(std::string_view file_name, IREPORTGENERATOR* generator, ErrorService* errors);
  int OpenFile();
  // Reads the page from memory instead of FILENAME (the bytes stay the caller's).
  int OpenBuffer(std::span<const uint8_t> bytes);
  int ReadHeader();
  int ParseRecords();
  int CloseFile();
  void ClearTables();

  // Directory in which the images named by IMAGE objects are found. Empty
  // (the default) means the directory of the page metafile itself.
  void SetTempImagePath(std::string_view dir) { temp_image_path_ = dir; }

  int16_t BoxLeft() const { return BOXLEFT; }
  int16_t BoxTop() const { return BOXTOP; }
  int16_t BoxRight() const { return BOXRIGHT; }
  int16_t BoxBottom() const { return BOXBOTTOM; }

  // Graphics state, one record per table entry.
  struct DCREC {
    int32_t CURRENTBRUSH = -1, CURRENTFONT = -1, CURRENTPEN = -1, BKCOLOR = -1;
    uint16_t BKMODE = 0, TEXTALIGN = 0;
    int32_t TEXTCOLOR = 0;
  };
  struct BRUSHREC {
    int32_t COLOR = 0;
    uint16_t STYLE = 0, HATCH = 0;
  };
  struct PENREC {
    int32_t COLOR = 0, WIDTH = 0;
    uint16_t STYLE = 0;
  };
  struct FONTREC {
    int32_t COLOR = 0;
    uint16_t SIZE = 0, STYLE = 0;
    std::string FACE;
    uint16_t ANGLE = 0;
    uint8_t CHARSET = 0;
  };

 private:
  class Record;  // bounds-checked view of one record's bytes

  int Step(bool* at_end);
  int Dispatch(const Record& r, uint64_t record_pos);
  int Fail(int message, std::string_view field = {});
  int FailStructural(int message);

  int32_t X(int32_t x) const;
  int32_t Y(int32_t y) const;
  int32_t Size(int32_t v) const;
  POS RectPos(const Record& r, size_t at) const;

  uint16_t NewObject(uint8_t type);
  // Lookups of the current objects: true when found; otherwise the missing
  // object was reported, *result holds the record step's result and the
  // step ends there.
  bool CurrentBrush(const BRUSHREC** brush, int* result);
  bool CurrentPen(const PENREC** pen, int* result);
  bool CurrentFont(const FONTREC** font, int* result);
  bool FillAndBorder(STYLE* style, int* result);
  bool Border(STYLE* style, int* result);

  int CreateBrush(const Record& r);
  int CreatePen(const Record& r);
  int CreateFont(const Record& r);
  int SelectObject(const Record& r);
  int DeleteObject(const Record& r);
  int RestoreDc();
  int MoveTo(const Record& r);
  int LineTo(const Record& r);
  int Rectangle(const Record& r);
  int RoundRect(const Record& r);
  int Ellipse(const Record& r);
  int ArcLike(const Record& r, bool with_fill);
  int Pie(const Record& r);
  int Polygon(const Record& r);
  int StretchDib(const Record& r, uint64_t record_pos);
  int ExtTextOut(const Record& r);
  int Escape(const Record& r);
  int BeginObject(std::string_view type, const Record& r, bool continuation);
  int EndObject(std::string_view type, bool continuation);
  std::string TempText() const { return TEMPTEXT.substr(0, TEMPTEXTLEN); }
  std::string ImageFile(std::string_view text) const;

  ErrorService* ERRORS = nullptr;
  IREPORTGENERATOR* REPORTGENERATOR = nullptr;
  std::string FILENAME;
  bool FILEOPEN = false;
  uint16_t CURRENTOBJECT = 0;
  bool FIRSTSLICE = false;
  bool INSIDEARC = false, INSIDEBOX = false, INSIDECHECK = false, INSIDECHORD = false;
  bool INSIDEELLIPSE = false, INSIDEIMAGE = false, INSIDELINE = false;
  uint8_t INSIDEGROUP = 0;  // counts the sides of a group frame drawn so far
  bool INSIDEPIE = false, INSIDEPOLYGON = false;
  uint8_t INSIDERADIO = 0;  // 1 outer circle next, 2 inner dot next
  bool INSIDESTRING = false, INSIDETEXT = false;
  POS POS_;      // pie box
  STYLE STYLE_;  // polygon style
  ARCFORMAT ARCFORMAT_;
  CHECKFORMAT CHECKFORMAT_;
  ELLIPSEFORMAT ELLIPSEFORMAT_;
  IMAGEFORMAT IMAGEFORMAT_;
  LINEFORMAT LINEFORMAT_;
  GROUPFORMAT GROUPFORMAT_;
  RADIOFORMAT RADIOFORMAT_;
  RECTFORMAT RECTFORMAT_;
  STRINGFORMAT STRINGFORMAT_;
  std::vector<POINTREC> POINTQ;
  std::vector<SLICEFORMAT> SLICEFORMATQ;
  std::vector<TEXTLINE> TEXTFORMATQ;
  DCREC DC;                  // current state
  std::vector<DCREC> SAVEDDC;  // saved states, last saved at the back
  std::map<uint16_t, BRUSHREC> BRUSH;
  std::map<uint16_t, FONTREC> FONTS;
  std::map<uint16_t, PENREC> PENS;
  std::map<uint16_t, uint8_t> OBJECTS;  // number -> 1 brush, 2 font, 3 pen
  std::set<uint16_t> HOLES;            // freed numbers, lowest reused first
  uint16_t LINESTARTXPOS = 0, LINESTARTYPOS = 0;
  std::string TEMPTEXT;
  uint16_t TEMPTEXTLEN = 0;
  std::string COMMENT;
  std::string PRESERVECOMMENT;
  int16_t BOXLEFT = 0, BOXTOP = 0, BOXRIGHT = 0, BOXBOTTOM = 0;
  uint16_t PIXELSPERINCH = 1000;
  double TOINCH = 1.0;
  uint64_t WMFFPOS = 1;  // 1-based position of the next record
  int16_t WINDOWORIGINX = 0, WINDOWORIGINY = 0;

  std::unique_ptr<MetafileSource> source_;
  std::string temp_image_path_;
};

}  // namespace output
