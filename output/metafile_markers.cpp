// The report engine's marker records: object begin and end, texts, sections.
// An end marker hands the object collected since its begin to the generator.
#include "output/metafile_parser.h"
#include "output/metafile_record.h"
#include "platform/print/wmf_writer.h"

namespace output {
namespace {

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string ClipRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

int MetafileParser::Escape(const Record& r) {
  // Only escapes carrying the marker signature are report markers; any other escape is skipped
  // with success.
  if (!r.Has(10, 4) || r.U16(10) != platform::kMarkerSignature) return 0;  // other escapes
  switch (r.U16(12)) {
    case platform::kMarkerText: {
      TEMPTEXT = r.Terminated(24, 260).substr(0, kTextMax);
      // The plain text marker holds zero-terminated text, and its length is counted without
      // trailing blanks. The counted form keeps its full length.
      TEMPTEXTLEN = static_cast<uint16_t>(ClipRight(TEMPTEXT).size());
      return 0;
    }
    case platform::kMarkerCountedText: {
      TEMPTEXT = r.Bytes(38, std::min<size_t>(r.U16(34), kTextMax));
      TEMPTEXTLEN = static_cast<uint16_t>(TEMPTEXT.size());
      return 0;
    }
    case platform::kMarkerSectionStart:
    case platform::kMarkerSectionEnd:
      if (REPORTGENERATOR != nullptr) {
        // The flag tells start from end; the section name is at most 9 bytes long, starting at
        // byte 14.
        REPORTGENERATOR->MarkSection(r.U16(12) == platform::kMarkerSectionStart,
                                     r.Terminated(14, 9));
      }
      return 0;
    case platform::kMarkerBeginObject:
      // Both object markers carry the type name (up to 20 bytes) at byte 14 and a continuation
      // flag at 36. Begin also carries a comment, with its length at 34 and its bytes at 38.
      return BeginObject(r.Terminated(14, 20), r, r.U16(36) != 0);
    case platform::kMarkerEndObject:
      return EndObject(r.Terminated(14, 20), r.U16(36) != 0);
    default:
      return 0;
  }
}

int MetafileParser::BeginObject(std::string_view type, const Record& r, bool continuation) {
  // Every begin replaces the comment and empties the pending text, even for a type name that is
  // not recognised.
  COMMENT = r.Bytes(38, std::min<size_t>(r.U16(34), kCommentMax));
  TEMPTEXT.clear();
  TEMPTEXTLEN = 0;
  if (type == "ARC") {
    INSIDEARC = true;
    ARCFORMAT_ = ARCFORMAT{};
  } else if (type == "CHORD") {
    INSIDECHORD = true;
    ARCFORMAT_ = ARCFORMAT{};
  } else if (type == "BOX") {
    INSIDEBOX = true;
    RECTFORMAT_ = RECTFORMAT{};
  } else if (type == "CHECK") {
    INSIDECHECK = true;
    CHECKFORMAT_ = CHECKFORMAT{};
  } else if (type == "ELLIPSE") {
    INSIDEELLIPSE = true;
    ELLIPSEFORMAT_ = ELLIPSEFORMAT{};
  } else if (type == "LINE") {
    INSIDELINE = true;
    LINEFORMAT_ = LINEFORMAT{};
  } else if (type == "IMAGE") {
    INSIDEIMAGE = true;
    IMAGEFORMAT_ = IMAGEFORMAT{};
  } else if (type == "OPTION" || type == "GROUP") {
    // OPTION and GROUP share the frame state. INSIDEGROUP 1 makes the next LineTo read the pen and
    // start counting sides.
    INSIDEGROUP = 1;
    GROUPFORMAT_ = GROUPFORMAT{};
  } else if (type == "RADIO") {
    INSIDERADIO = 1;
    RADIOFORMAT_ = RADIOFORMAT{};
  } else if (type == "STRING" || type == "SMARTSTRING") {
    INSIDESTRING = true;
    STRINGFORMAT_ = STRINGFORMAT{};
  } else if (type == "TEXT" || type == "RTF") {
    // TEXTFORMATQ is not cleared here: lines gathered since the last TEXT end belong to this
    // block, and the end marker empties it.
    INSIDETEXT = true;
    // A block continued from the previous page keeps that page's comment.
    if (continuation) COMMENT = PRESERVECOMMENT;
  } else if (type == "PIE") {
    INSIDEPIE = true;
    // FIRSTSLICE makes the next pie record supply the bounding rectangle. SLICEFORMATQ and POINTQ
    // are emptied at their end markers, not here.
    FIRSTSLICE = true;
  } else if (type == "POLYGON") {
    INSIDEPOLYGON = true;
  }
  return 0;
}

int MetafileParser::EndObject(std::string_view type, bool continuation) {
  IREPORTGENERATOR* g = REPORTGENERATOR;
  // An end marker without its begin is reported; the step ends with the
  // error service's answer.
  int result = 0;
  // not_open returns true when the object was never begun, leaving Fail's answer in result for the
  // caller to return.
  auto not_open = [&](bool open) {
    if (!open) result = Fail(kMsgInvalidControl, type);
    return !open;
  };
  const std::string text = TempText();
  if (type == "ARC") {
    if (not_open(INSIDEARC)) return result;
    if (g) g->EmitArc(COMMENT, ARCFORMAT_);
    INSIDEARC = false;
  } else if (type == "BOX") {
    if (not_open(INSIDEBOX)) return result;
    if (g) g->EmitBox(COMMENT, RECTFORMAT_);
    INSIDEBOX = false;
  } else if (type == "CHECK") {
    if (not_open(INSIDECHECK)) return result;
    if (g) g->EmitCheck(COMMENT, text, CHECKFORMAT_);
    INSIDECHECK = false;
  } else if (type == "CHORD") {
    if (not_open(INSIDECHORD)) return result;
    if (g) g->EmitChord(COMMENT, ARCFORMAT_);
    INSIDECHORD = false;
  } else if (type == "ELLIPSE") {
    if (not_open(INSIDEELLIPSE)) return result;
    if (g) g->EmitEllipse(COMMENT, ELLIPSEFORMAT_);
    INSIDEELLIPSE = false;
  } else if (type == "LINE") {
    if (not_open(INSIDELINE)) return result;
    if (g) g->EmitLine(COMMENT, LINEFORMAT_);
    INSIDELINE = false;
  } else if (type == "IMAGE") {
    if (not_open(INSIDEIMAGE)) return result;
    // An image with a blank file name is not emitted, but the object still closes.
    if (g && !IsBlank(text)) g->EmitImage(COMMENT, ImageFile(text), IMAGEFORMAT_);
    INSIDEIMAGE = false;
  } else if (type == "OPTION" || type == "GROUP") {
    if (not_open(INSIDEGROUP != 0)) return result;
    if (g) g->EmitGroup(COMMENT, text, GROUPFORMAT_);
    INSIDEGROUP = 0;
  } else if (type == "RADIO") {
    if (not_open(INSIDERADIO != 0)) return result;
    if (g) g->EmitRadio(COMMENT, text, RADIOFORMAT_);
    INSIDERADIO = 0;
  } else if (type == "STRING" || type == "SMARTSTRING") {
    if (not_open(INSIDESTRING)) return result;
    if (g) g->EmitString(COMMENT, text, STRINGFORMAT_);
    INSIDESTRING = false;
  } else if (type == "TEXT" || type == "RTF") {
    // The end of a block continued onto the next page may come without its
    // begin on this page.
    if (!continuation) {
      if (not_open(INSIDETEXT)) return result;
    }
    // Example: a block spanning two pages ends on the first page with a continuation end, which
    // saves its comment; the continued begin on the next page restores it.
    if (continuation) PRESERVECOMMENT = COMMENT;
    if (g) g->EmitText(COMMENT, TEXTFORMATQ);
    TEXTFORMATQ.clear();
    INSIDETEXT = false;
  } else if (type == "PIE") {
    if (not_open(INSIDEPIE)) return result;
    if (g) g->EmitPie(COMMENT, SLICEFORMATQ, POS_);
    SLICEFORMATQ.clear();
    INSIDEPIE = false;
  } else if (type == "POLYGON") {
    if (not_open(INSIDEPOLYGON)) return result;
    if (g) g->EmitPolygon(COMMENT, POINTQ, STYLE_);
    POINTQ.clear();
    INSIDEPOLYGON = false;
  }
  return 0;  // unknown type names are ignored
}

// The picture lies in the image directory under the file name (and
// extension) the marker gives; any directory in the marker text is dropped.
std::string MetafileParser::ImageFile(std::string_view text) const {
  // Example: marker text "C:\pics\logo.png " gives "logo.png". With no image path set and FILENAME
  // "out/page.wmf", the result is "out/logo.png"; a FILENAME without '/' leaves just the name.
  std::string name = ClipRight(std::string(text));
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  std::string dir = temp_image_path_;
  if (dir.empty()) {
    size_t s = FILENAME.find_last_of('/');
    dir = s == std::string::npos ? std::string() : FILENAME.substr(0, s + 1);
  }
  // A configured directory without a trailing slash gets one, so the name is not joined onto the
  // last directory name.
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir + name;
}

}  // namespace output
