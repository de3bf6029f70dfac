// IREPORTGENERATOR: what every output generator implements.
//
// Operations that can fail return a result byte: 0 go on, anything else stops
// the caller; 5 means nothing to do or cancelled by the user. Where an emit
// takes texts, the object's extended-attribute string (its comment) comes
// first and the control's text second. The emit calls of one page arrive in
// metafile order between BeginPage and EndPage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/draw_records.h"

namespace output {

inline constexpr uint8_t kResultOk = 0;
inline constexpr uint8_t kResultFatal = 3;
inline constexpr uint8_t kResultNothing = 5;  // nothing open, or cancelled by the user

// The output-file list: one file name per entry, in the order written.
using OutputFileList = std::vector<std::string>;

class IREPORTGENERATOR {
 public:
  virtual ~IREPORTGENERATOR() = default;

  virtual void Prepare() = 0;
  virtual uint8_t BeginDocument(int32_t total_pages) = 0;
  virtual uint8_t EndDocument() = 0;
  virtual uint8_t BeginPage(std::string_view page_file, int16_t left, int16_t top, int16_t right,
                            int16_t bottom) = 0;
  virtual uint8_t EndPage() = 0;
  virtual uint8_t AskTarget(bool force_dialog) = 0;
  virtual std::string GetKindName() = 0;
  virtual std::string GetDisplayName() = 0;
  virtual std::string GetIconName() = 0;

  virtual void EmitArc(std::string_view comment, const ARCFORMAT& arc) = 0;
  virtual void MarkSection(bool starting, std::string_view section) = 0;
  virtual void EmitCheck(std::string_view comment, std::string_view text,
                         const CHECKFORMAT& check) = 0;
  virtual void EmitChord(std::string_view comment, const ARCFORMAT& chord) = 0;
  virtual void EmitEllipse(std::string_view comment, const ELLIPSEFORMAT& ellipse) = 0;
  virtual void EmitImage(std::string_view comment, std::string_view image_file,
                         const IMAGEFORMAT& image) = 0;
  virtual void EmitLine(std::string_view comment, const LINEFORMAT& line) = 0;
  virtual void EmitGroup(std::string_view comment, std::string_view text,
                         const GROUPFORMAT& group) = 0;
  virtual void EmitPie(std::string_view comment, const std::vector<SLICEFORMAT>& slices,
                       const POS& box) = 0;
  virtual void EmitPolygon(std::string_view comment, const std::vector<POINTREC>& points,
                           const STYLE& style) = 0;
  virtual void EmitRadio(std::string_view comment, std::string_view text,
                         const RADIOFORMAT& radio) = 0;
  virtual void EmitBox(std::string_view comment, const RECTFORMAT& box) = 0;
  virtual void EmitString(std::string_view comment, std::string_view text,
                          const STRINGFORMAT& string) = 0;
  virtual void EmitText(std::string_view comment, const std::vector<TEXTLINE>& lines) = 0;

  // The list stays the caller's; the generator records its files there.
  virtual void SetFileList(OutputFileList* list) = 0;
  virtual bool ListsFiles() = 0;
};

}  // namespace output
