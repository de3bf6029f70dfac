/*
 * Splits and joins file names on either separator and builds output names from a report name, an
 * extension and a page part made by a mask. SetMask parses the mask once into literal pieces and
 * token positions. MakePageName fills them with the page number and TOTALPAGES, and GetName joins
 * report name, page part and extension before splitting the result for the kind asked.
 */
#include "output/file_namer.h"

#include <algorithm>

namespace output {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view ClipRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsBlank(std::string_view s) { return ClipRight(s).empty(); }

}  // namespace

NameParts SplitName(std::string_view name) {
  NameParts p;
  // Only a colon as the second character marks a drive: "C:/r/a.htm" yields drive "C:", dir "/r/",
  // stem "a" and ext ".htm".
  if (name.size() >= 2 && name[1] == ':') {
    p.drive = std::string(name.substr(0, 2));
    name.remove_prefix(2);
  }
  size_t last_sep = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsSeparator(name[i])) last_sep = i;
  }
  if (last_sep != std::string_view::npos) {
    p.dir = std::string(name.substr(0, last_sep + 1));
    name.remove_prefix(last_sep + 1);
  }
  // The dot is sought only after the directory is cut off, so a dot in a directory name never
  // makes an extension; ".htm" alone gives an empty stem.
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    p.ext = std::string(name.substr(dot));
    name = name.substr(0, dot);
  }
  p.stem = std::string(name);
  return p;
}

std::string JoinName(const NameParts& p) {
  std::string out;
  // A directory starting with two backslashes is a UNC path, and any drive is dropped instead of
  // being put in front of it.
  bool unc = p.dir.size() >= 2 && p.dir[0] == '\\' && p.dir[1] == '\\';
  if (!p.drive.empty() && !unc) {
    out += p.drive;
    if (out.back() != ':') out += ':';
  }
  if (!p.dir.empty()) {
    out += p.dir;
    if (!IsSeparator(out.back())) out += '/';
  }
  out += p.stem;
  if (!p.ext.empty()) {
    if (p.ext[0] != '.') out += '.';
    out += p.ext;
  }
  return out;
}

FileNamer::FileNamer() { SetMask("_<%p0>"); }

void FileNamer::SetDefaults(std::string_view name, std::string_view extension) {
  DEFAULTNAME = REPORTNAME = std::string(name);
  DEFAULTEXTENSION = EXTENSION = std::string(extension);
}

void FileNamer::SetFileName(std::string_view file) {
  if (IsBlank(file)) {
    REPORTNAME = DEFAULTNAME;
    EXTENSION = DEFAULTEXTENSION;
    return;
  }
  NameParts p = SplitName(ClipRight(file));
  REPORTNAME = p.drive + p.dir + p.stem;
  EXTENSION = p.ext.empty() ? DEFAULTEXTENSION : p.ext;
}

void FileNamer::SetMask(std::string_view mask) {
  // Trailing blanks go and the mask is cut to 19 characters, so a token lying beyond that is not
  // found.
  GENERATIONMASK = std::string(ClipRight(mask).substr(0, 19));
  PPAD = false;
  const std::string& m = GENERATIONMASK;
  size_t t = m.find("<%t>");
  size_t p = m.find("<%p");
  TPOS = t == std::string::npos ? 0 : static_cast<int32_t>(t + 1);
  PPOS = p == std::string::npos ? 0 : static_cast<int32_t>(p + 1);
  size_t p_len = 4;
  if (PPOS != 0) {
    // A '0' right after "<%p" turns on padding and makes the token five characters long, as in
    // "<%p0>"; otherwise it counts as four.
    PPAD = p + 3 < m.size() && m[p + 3] == '0';
    p_len = PPAD ? 5 : 4;
  }
  prefix_.clear();
  infix_.clear();
  suffix_.clear();
  if (PPOS == 0 && TPOS == 0) {
    prefix_ = m;
    return;
  }
  // first and second token as (position, length)
  std::pair<size_t, size_t> first{p, p_len}, second{t, 4};
  // first becomes the token nearer the start; when only the total token exists it moves first, and
  // the missing page token, at npos, ends up second.
  if (PPOS == 0 || (TPOS != 0 && t < p)) std::swap(first, second);
  prefix_ = m.substr(0, first.first);
  size_t after_first = std::min(m.size(), first.first + first.second);
  if (second.first == std::string::npos) {
    suffix_ = m.substr(after_first);
  } else {
    if (second.first > after_first) infix_ = m.substr(after_first, second.first - after_first);
    suffix_ = m.substr(std::min(m.size(), second.first + second.second));
  }
}

std::string FileNamer::MakePageName(int32_t page) const {
  std::string page_value = std::to_string(page);
  if (PPAD) {
    // The padding width is the digit count of TOTALPAGES: with the default mask "_<%p0>" and 120
    // pages, page 3 becomes "_003".
    size_t digits = std::to_string(std::max<int32_t>(TOTALPAGES, 0)).size();
    if (page_value.size() < digits) page_value.insert(0, digits - page_value.size(), '0');
  }
  std::string total_value = std::to_string(TOTALPAGES);
  std::string out = prefix_;
  if (PPOS != 0 && TPOS != 0) {
    bool page_first = PPOS < TPOS;
    out += page_first ? page_value : total_value;
    out += infix_;
    out += page_first ? total_value : page_value;
  } else if (PPOS != 0) {
    out += page_value;
  } else if (TPOS != 0) {
    out += total_value;
  }
  out += suffix_;
  return out.substr(0, 27);
}

// The full name is split again for kinds 1, 2, 3 and 6, so an extension
// without a dot (a default such as "HTM") stays part of the stem there:
// kind 6 then reads stem + "HTM" + ".HTM". Callers that want clean names give
// their defaults with the dot.
std::string FileNamer::GetName(int kind, int32_t page) const {
  // Page 0 leaves out the page part, naming the chosen file itself.
  std::string full = REPORTNAME + (page != 0 ? MakePageName(page) : std::string()) + EXTENSION;
  if (kind == kNameFull) return full;
  if (kind == kNameExtension) return EXTENSION;
  NameParts p = SplitName(full);
  switch (kind) {
    case kNameDirectory: return JoinName({p.drive, p.dir, "", ""});
    case kNameNoExtension: return JoinName({p.drive, p.dir, p.stem, ""});
    case kNameFile: return JoinName({"", "", p.stem, EXTENSION});
    case kNameStem: return p.stem;
    default: return full;
  }
}

}  // namespace output
