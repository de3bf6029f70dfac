// FileNamer derives every output file name of an export from the one file
// the user chose: the report name (directory and stem), its extension, and
// for page files a page part generated from a mask such as "_<%p0>".
//
// Names are split on both "\" and "/" so that names written either way work;
// where a separator has to be added the host's "/" is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace output {

// Kinds of GetName.
enum NameKind : int {
  kNameDirectory = 1,  // drive and directory, with a trailing separator
  kNameStem = 2,       // file name without directory and extension
  kNameNoExtension = 3,  // drive, directory and stem
  kNameExtension = 4,  // EXTENSION
  kNameFile = 6,       // stem and extension, no directory
  kNameFull = 7,       // REPORTNAME + page part + EXTENSION, as is
};

struct NameParts {
  std::string drive, dir, stem, ext;
};

// Drive ("C:"), directory up to the last separator, stem, extension from the
// last "." of the file part, dot included.
NameParts SplitName(std::string_view name);
std::string JoinName(const NameParts& parts);

class FileNamer {
 public:
  FileNamer();

  void SetDefaults(std::string_view name, std::string_view extension);
  void SetFileName(std::string_view file);
  void SetTotalPages(int32_t n) { TOTALPAGES = n; }
  void SetMask(std::string_view mask);
  std::string MakePageName(int32_t page) const;
  std::string GetName(int kind, int32_t page) const;

  const std::string& ReportName() const { return REPORTNAME; }
  const std::string& Extension() const { return EXTENSION; }

 private:
  std::string REPORTNAME;
  std::string EXTENSION;  // dot included, unless it came from a default without one
  std::string DEFAULTNAME;
  std::string DEFAULTEXTENSION;
  std::string GENERATIONMASK;
  int32_t TOTALPAGES = 0;  // wider than a page count needs: no wrap past 32767 pages
  // The literal pieces of the mask around its tokens.
  std::string prefix_, infix_, suffix_;
  int32_t PPOS = 0;  // 1-based position of the page token, 0 if none
  int32_t TPOS = 0;  // 1-based position of the total token, 0 if none
  bool PPAD = false;
};

}  // namespace output
