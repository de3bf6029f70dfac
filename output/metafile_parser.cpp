// Page life cycle, headers, the record loop and the graphics object tables.
#include "output/metafile_parser.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "output/metafile_record.h"
#include "platform/print/wmf_writer.h"

namespace output {
namespace {

// The 22-byte placeable header sits at offset 0 and the 18-byte standard header follows it, so the
// first record starts at byte 40. WMFFPOS counts from 1, so it is 41 there.
constexpr uint64_t kPlaceableHeader = 22;
constexpr uint64_t kStandardHeader = 18;
// These type codes are stored in OBJECTS by NewObject. SelectObject switches on them to decide
// which current number in DC to change.
constexpr uint8_t kObjectBrush = 1;
constexpr uint8_t kObjectFont = 2;
constexpr uint8_t kObjectPen = 3;

// Saturates instead of overflowing. For example, 1e10 gives INT32_MAX, and NaN gives 0.
int32_t Trunc(double v) { return TruncToInt32(v); }

}  // namespace

// Only a FileSource has a descriptor to close. A buffer source is simply released.
MetafileParser::~MetafileParser() { CloseFile(); }

void MetafileParser::StartPage(std::string_view file_name, IREPORTGENERATOR* generator,
                               ErrorService* errors) {
  while (!file_name.empty() && file_name.back() == ' ') file_name.remove_suffix(1);
  FILENAME = std::string(file_name);
  // Runs while FILEOPEN still describes the previous page, because CloseFile does nothing once the
  // flag is false. Its error result is dropped here.
  CloseFile();
  FILEOPEN = false;
  WMFFPOS = 1;
  REPORTGENERATOR = generator;
  ERRORS = errors;
  // A fresh state has no current brush, pen or font (-1). Drawing before any create or select
  // therefore reports a missing id.
  DC = DCREC{};
  DC.BKCOLOR = -1;
  // Numbering restarts at 0, but HOLES and the object tables are emptied only by ClearTables.
  // ClearTables must run between pages, or old numbers would be reused.
  CURRENTOBJECT = 0;
  WINDOWORIGINX = 0;
  WINDOWORIGINY = 0;
}

int MetafileParser::OpenFile() {
  CloseFile();
  // The file is named to the error service before opening, so an open failure is reported against
  // it.
  if (ERRORS != nullptr) ERRORS->SetFile(FILENAME);
  auto file = std::make_unique<FileSource>();
  int err = file->Open(FILENAME);
  if (err != 0) {
    // Open returns an errno, and its text becomes the error detail for the structural failure.
    if (ERRORS != nullptr) ERRORS->SetErrorText(std::strerror(err));
    return FailStructural(kMsgOpenFailed);
  }
  // The source is kept only after a successful open. A failed open leaves FILEOPEN false, and
  // ReadHeader then fails.
  source_ = std::move(file);
  FILEOPEN = true;
  return 0;
}

int MetafileParser::OpenBuffer(std::span<const uint8_t> bytes) {
  CloseFile();
  if (ERRORS != nullptr) ERRORS->SetFile(FILENAME);
  // BufferSource keeps only the span, so the caller's bytes must outlive parsing.
  source_ = std::make_unique<BufferSource>(bytes);
  FILEOPEN = true;
  return 0;
}

int MetafileParser::CloseFile() {
  // A second close, or a close with nothing open, returns 0.
  if (!FILEOPEN) return 0;
  FILEOPEN = false;
  int err = 0;
  // The flag is cleared and the source dropped even when the close fails, so the failure is
  // reported once.
  if (auto* file = dynamic_cast<FileSource*>(source_.get())) err = file->Close();
  source_.reset();
  if (err != 0) {
    if (ERRORS != nullptr) ERRORS->SetErrorText(std::strerror(err));
    return FailStructural(kMsgCloseFailed);
  }
  return 0;
}

void MetafileParser::ClearTables() {
  POINTQ.clear();
  SLICEFORMATQ.clear();
  TEXTFORMATQ.clear();
  FONTS.clear();
  BRUSH.clear();
  PENS.clear();
  HOLES.clear();
  SAVEDDC.clear();
  OBJECTS.clear();
}

// Without an error service every failure is fatal. Otherwise the service's answer to Throw is the
// result, and 0 lets parsing go on.
int MetafileParser::Fail(int message, std::string_view field) {
  if (ERRORS == nullptr) return kResultFatal;
  ERRORS->SetFile(FILENAME);
  if (!field.empty()) ERRORS->SetField(field);
  return ERRORS->Throw(message);
}

// Damage to the file's structure always ends the page, whatever the error
// service answers: going on would re-read the same bytes forever.
int MetafileParser::FailStructural(int message) {
  int result = Fail(message);
  return result != 0 ? result : kResultFatal;
}

int MetafileParser::ReadHeader() {
  if (!FILEOPEN || source_ == nullptr) return FailStructural(kMsgOpenFailed);
  uint8_t head[kPlaceableHeader];
  // Reads exactly the 22 placeable-header bytes. kEnd and kShort both mean the file is too short.
  ReadStatus st = source_->ReadAt(0, head);
  if (st == ReadStatus::kFailed) return FailStructural(kMsgOpenFailed);
  // A file too short for its headers is not a metafile; say so rather than
  // stopping the export without a word.
  if (st != ReadStatus::kOk) return FailStructural(kMsgNotWmf);
  Record h({head, sizeof head}, sizeof head);
  if (h.U32(0) != platform::kPlaceableKey) return FailStructural(kMsgNotWmf);
  // The 16-bit value at offset 14 gives units per inch.
  PIXELSPERINCH = h.U16(14);
  // Zero units per inch would divide by zero in every coordinate.
  if (PIXELSPERINCH == 0) return FailStructural(kMsgNotWmf);
  // TOINCH turns units into thousandths of an inch. At 1440 units per inch it is about 0.694, so a
  // coordinate of 720 becomes 500.
  TOINCH = 1000.0 / PIXELSPERINCH;
  // The bounding box is read as left, top, right and bottom at offsets 6, 8, 10 and 12. Each value
  // is scaled, truncated and stored as int16.
  BOXLEFT = static_cast<int16_t>(static_cast<int64_t>(Trunc(h.I16(6) * TOINCH)));
  BOXTOP = static_cast<int16_t>(static_cast<int64_t>(Trunc(h.I16(8) * TOINCH)));
  BOXRIGHT = static_cast<int16_t>(static_cast<int64_t>(Trunc(h.I16(10) * TOINCH)));
  BOXBOTTOM = static_cast<int16_t>(static_cast<int64_t>(Trunc(h.I16(12) * TOINCH)));
  uint8_t standard[kStandardHeader];
  st = source_->ReadAt(kPlaceableHeader, standard);
  if (st == ReadStatus::kFailed) return kResultFatal;
  if (st != ReadStatus::kOk) return FailStructural(kMsgNotWmf);
  // The standard header's contents are not checked; only its presence is. Parsing resumes just
  // after it.
  WMFFPOS = kPlaceableHeader + kStandardHeader + 1;
  return 0;
}

int MetafileParser::ParseRecords() {
  if (!FILEOPEN || source_ == nullptr) return FailStructural(kMsgReadFailed);
  // Every step consumes at least one 6-byte record header, so the loop ends.
  for (;;) {
    bool at_end = false;
    // Any nonzero result, from a failure or from the error service, stops the page and is passed
    // back unchanged.
    int result = Step(&at_end);
    if (result != 0) return result;
    if (at_end) return 0;
  }
}

int MetafileParser::Step(bool* at_end) {
  // WMFFPOS is 1-based and source offsets are 0-based.
  uint64_t offset = WMFFPOS - 1;
  uint8_t size_word[4];
  ReadStatus st = source_->ReadAt(offset, size_word);
  // A file that ends exactly on a record boundary without an end-of-file record counts as a normal
  // end.
  if (st == ReadStatus::kEnd) {
    *at_end = true;
    return 0;
  }
  // Fewer than 4 bytes left, or a failed read, is reported as a read failure.
  if (st != ReadStatus::kOk) return FailStructural(kMsgReadFailed);
  // The size word counts 16-bit words, so a value of 10 means a 20-byte record.
  uint64_t words = Record({size_word, 4}, 4).U32(0);
  // A record smaller than its own size word and function number cannot be
  // stepped over; zero is the classic case.
  if (words < 3) return FailStructural(kMsgNotWmf);
  // The 32-bit word count doubled always fits in 64 bits, so this cannot overflow.
  uint64_t bytes = words * 2;
  // The whole record must lie within the file, even when only part of it is examined.
  if (source_->Remaining(offset) < bytes) return FailStructural(kMsgReadFailed);
  uint8_t buffer[kRecordBuffer];
  // At most kRecordBuffer bytes are read. Record keeps the full size, so handlers can tell how
  // much lies beyond the examined part.
  size_t examined = static_cast<size_t>(std::min<uint64_t>(bytes, kRecordBuffer));
  if (source_->ReadAt(offset, {buffer, examined}) != ReadStatus::kOk) {
    return FailStructural(kMsgReadFailed);
  }
  // This is the 1-based position of the record being handled. StretchDib receives it, because
  // WMFFPOS already points past the record.
  uint64_t record_pos = WMFFPOS;
  // Advancing by the full size skips any unexamined tail of a long record, and does so before the
  // handler runs.
  WMFFPOS += bytes;
  Record r({buffer, examined}, bytes);
  // The end-of-file record closes the metafile; bytes after it (padding
  // some writers add) are not records.
  if (r.Function() == platform::kMetaEof) {
    *at_end = true;
    return 0;
  }
  return Dispatch(r, record_pos);
}

int MetafileParser::Dispatch(const Record& r, uint64_t record_pos) {
  using namespace platform;
  switch (r.Function()) {
    case kMetaCreateBrushIndirect: return CreateBrush(r);
    case kMetaCreatePenIndirect: return CreatePen(r);
    case kMetaCreateFontIndirect: return CreateFont(r);
    case kMetaSelectObject: return SelectObject(r);
    case kMetaDeleteObject: return DeleteObject(r);
    case kMetaSaveDc:
      // Each save pushes a copy of the current state. RestoreDc pops the latest one.
      SAVEDDC.push_back(DC);
      return 0;
    case kMetaRestoreDc: return RestoreDc();
    case kMetaSetBkColor:
      // Parameters start at byte 6, after the 4-byte size and the 2-byte function. A record too
      // short for its parameters ends the page.
      if (!r.Has(6, 4)) return FailStructural(kMsgNotWmf);
      DC.BKCOLOR = r.I32(6);
      return 0;
    case kMetaSetBkMode:
      if (!r.Has(6, 2)) return FailStructural(kMsgNotWmf);
      DC.BKMODE = r.U16(6);
      return 0;
    case kMetaSetTextAlign:
      if (!r.Has(6, 2)) return FailStructural(kMsgNotWmf);
      DC.TEXTALIGN = r.U16(6);
      return 0;
    case kMetaSetTextColor:
      if (!r.Has(6, 4)) return FailStructural(kMsgNotWmf);
      DC.TEXTCOLOR = r.I32(6);
      return 0;
    case kMetaSetWindowOrg:
      if (!r.Has(6, 4)) return FailStructural(kMsgNotWmf);
      // The Y value comes before X in the record. Both are stored negated, so for an origin of
      // (100, 50), X(150) maps 50 units.
      WINDOWORIGINY = static_cast<int16_t>(-static_cast<int32_t>(r.I16(6)));
      WINDOWORIGINX = static_cast<int16_t>(-static_cast<int32_t>(r.I16(8)));
      return 0;
    case kMetaMoveTo: return MoveTo(r);
    case kMetaLineTo: return LineTo(r);
    case kMetaRectangle: return Rectangle(r);
    case kMetaRoundRect: return RoundRect(r);
    case kMetaEllipse: return Ellipse(r);
    case kMetaArc: return ArcLike(r, false);
    case kMetaChord: return ArcLike(r, true);
    case kMetaPie: return Pie(r);
    case kMetaPolygon: return Polygon(r);
    case kMetaSetStretchBltMode:
      if (!r.Has(6, 2)) return FailStructural(kMsgNotWmf);
      // Sets INSIDEIMAGE and keeps the stretch mode in IMAGEFORMAT_.
      INSIDEIMAGE = true;
      IMAGEFORMAT_.STRETCHMODE = r.U16(6);
      return 0;
    case kMetaStretchDib: return StretchDib(r, record_pos);
    case kMetaExtTextOut: return ExtTextOut(r);
    case kMetaEscape: return Escape(r);
    default: return 0;  // records without meaning for the report objects
  }
}

// The origin is added before scaling. With TOINCH 0.5, an origin of 100 and x = 300, the result is
// 100.
int32_t MetafileParser::X(int32_t x) const { return Trunc((WINDOWORIGINX + x) * TOINCH); }
int32_t MetafileParser::Y(int32_t y) const { return Trunc((WINDOWORIGINY + y) * TOINCH); }
// Lengths are scaled without the origin, so they stay the same wherever the window origin lies.
int32_t MetafileParser::Size(int32_t v) const { return Trunc(v * TOINCH); }

// Rectangles are stored bottom, right, top, left.
POS MetafileParser::RectPos(const Record& r, size_t at) const {
  POS p;
  p.BOTTOM = Y(r.I16(at));
  p.RIGHT = X(r.I16(at + 2));
  p.TOP = Y(r.I16(at + 4));
  p.LEFT = X(r.I16(at + 6));
  return p;
}

uint16_t MetafileParser::NewObject(uint8_t type) {
  uint16_t number;
  // Freed numbers are reused lowest first, because the set is ordered. Only when none are free
  // does the counter grow.
  if (!HOLES.empty()) {
    number = *HOLES.begin();
    HOLES.erase(HOLES.begin());
  } else {
    number = CURRENTOBJECT++;
  }
  // OBJECTS records the type so that select and delete can find the right table later.
  OBJECTS[number] = type;
  return number;
}

bool MetafileParser::CurrentBrush(const BRUSHREC** brush, int* result) {
  // A negative number, meaning no current object, goes straight to the miss. The 0xFFFF test keeps
  // a larger value from matching some other object after the cast.
  auto it = DC.CURRENTBRUSH < 0 ? BRUSH.end() : BRUSH.find(static_cast<uint16_t>(DC.CURRENTBRUSH));
  if (it == BRUSH.end() || DC.CURRENTBRUSH > 0xFFFF) {
    *result = Fail(kMsgMissingId, "Brush");
    return false;
  }
  *brush = &it->second;
  return true;
}

bool MetafileParser::CurrentPen(const PENREC** pen, int* result) {
  auto it = DC.CURRENTPEN < 0 ? PENS.end() : PENS.find(static_cast<uint16_t>(DC.CURRENTPEN));
  if (it == PENS.end() || DC.CURRENTPEN > 0xFFFF) {
    *result = Fail(kMsgMissingId, "Pen");
    return false;
  }
  *pen = &it->second;
  return true;
}

bool MetafileParser::CurrentFont(const FONTREC** font, int* result) {
  auto it = DC.CURRENTFONT < 0 ? FONTS.end() : FONTS.find(static_cast<uint16_t>(DC.CURRENTFONT));
  if (it == FONTS.end() || DC.CURRENTFONT > 0xFFFF) {
    *result = Fail(kMsgMissingId, "Fonts");
    return false;
  }
  *font = &it->second;
  return true;
}

bool MetafileParser::FillAndBorder(STYLE* style, int* result) {
  const BRUSHREC* brush = nullptr;
  // A missing brush ends the lookup before the pen is checked, so only one missing object is
  // reported.
  if (!CurrentBrush(&brush, result)) return false;
  style->BACKGROUNDCOLOR = brush->COLOR;
  style->BACKGROUNDSTYLE = brush->STYLE;
  return Border(style, result);
}

bool MetafileParser::Border(STYLE* style, int* result) {
  const PENREC* pen = nullptr;
  if (!CurrentPen(&pen, result)) return false;
  style->BORDERSTYLE = pen->STYLE;
  style->BORDERCOLOR = pen->COLOR;
  style->BORDERWIDTH = pen->WIDTH;
  return true;
}

int MetafileParser::CreateBrush(const Record& r) {
  if (!r.Has(6, 8)) return FailStructural(kMsgNotWmf);
  BRUSHREC b;
  b.STYLE = r.U16(6);
  b.COLOR = (b.STYLE == 1 || b.STYLE == 3) ? -1 : r.I32(8);  // hollow or pattern: no colour
  // The hatch at byte 12 lies within the 8 bytes checked from offset 6.
  b.HATCH = r.U16(12);
  // A created brush becomes current at once, without a select record. Pens and fonts work the same
  // way.
  uint16_t n = NewObject(kObjectBrush);
  BRUSH[n] = b;
  DC.CURRENTBRUSH = n;
  return 0;
}

int MetafileParser::CreatePen(const Record& r) {
  // Bytes 6 to 15 cover the style at 6, the width at 8 and the colour at 12. Bytes 10 and 11 are
  // not read.
  if (!r.Has(6, 10)) return FailStructural(kMsgNotWmf);
  PENREC p;
  p.STYLE = r.U16(6);
  p.WIDTH = r.I16(8);
  p.COLOR = p.STYLE == 5 ? -1 : r.I32(12);  // null pen: no colour
  uint16_t n = NewObject(kObjectPen);
  PENS[n] = p;
  DC.CURRENTPEN = n;
  return 0;
}

int MetafileParser::CreateFont(const Record& r) {
  // Bytes 6 to 23 must be there. The face name from byte 24 is read only as far as the record
  // goes.
  if (!r.Has(6, 18)) return FailStructural(kMsgNotWmf);
  FONTREC f;
  int32_t height = r.I16(6);
  // The height's sign is dropped and the height is turned into points. For example, -20 at 96
  // units per inch gives 15.
  f.SIZE = static_cast<uint16_t>(std::lround(std::abs(height) * 72.0 / PIXELSPERINCH));
  // The font takes the text colour current when it is created, not when it is used.
  f.COLOR = DC.TEXTCOLOR;
  uint32_t style = static_cast<uint16_t>(r.I16(14));
  // The nonzero bytes at 16, 17 and 18 each add a flag bit above the value taken from offset 14.
  if (r.U8(16) != 0) style += 4096;
  if (r.U8(17) != 0) style += 8192;
  if (r.U8(18) != 0) style += 16384;
  f.STYLE = static_cast<uint16_t>(style);
  f.CHARSET = r.U8(19);
  // The value at offset 10 is divided by 10, so 900 becomes an ANGLE of 90.
  f.ANGLE = static_cast<uint16_t>(r.I16(10) / 10);
  // The face name is at most 31 bytes and stops at the first NUL.
  f.FACE = r.Terminated(24, 31);
  uint16_t n = NewObject(kObjectFont);
  FONTS[n] = f;
  DC.CURRENTFONT = n;
  return 0;
}

int MetafileParser::SelectObject(const Record& r) {
  if (!r.Has(6, 2)) return FailStructural(kMsgNotWmf);
  uint16_t n = r.U16(6);
  auto it = OBJECTS.find(n);
  // An unknown number is reported, and the current selections stay as they were.
  if (it == OBJECTS.end()) return Fail(kMsgMissingId, "object");
  switch (it->second) {
    case kObjectBrush: DC.CURRENTBRUSH = n; break;
    case kObjectFont: DC.CURRENTFONT = n; break;
    case kObjectPen: DC.CURRENTPEN = n; break;
  }
  return 0;
}

int MetafileParser::DeleteObject(const Record& r) {
  if (!r.Has(6, 2)) return FailStructural(kMsgNotWmf);
  uint16_t n = r.U16(6);
  auto it = OBJECTS.find(n);
  if (it == OBJECTS.end()) return Fail(kMsgMissingId, "Object");
  // The number is freed before the tables are updated. DC may still hold it, so later drawing
  // reports a missing id unless a new object reuses the number.
  OBJECTS.erase(it);
  HOLES.insert(n);
  // The tables are tried in turn, stopping at the first that held the number. A number known to
  // OBJECTS but found in no table is reported.
  if (FONTS.erase(n) == 0 && PENS.erase(n) == 0 && BRUSH.erase(n) == 0) {
    return Fail(kMsgMissingId, "Brush");
  }
  return 0;
}

int MetafileParser::RestoreDc() {
  // A restore with nothing saved is reported, and DC stays as it was.
  if (SAVEDDC.empty()) return Fail(kMsgMissingId, "Device Context");
  // Only the most recently saved state is restored; the record's own parameters are not read.
  DC = SAVEDDC.back();
  SAVEDDC.pop_back();
  return 0;
}

}  // namespace output
