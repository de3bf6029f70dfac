#include "platform/print/page_metafile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string_view>
#include <utility>

#include "platform/print/font_catalog.h"
#include "platform/print/wmf_writer.h"

namespace platform::print {

namespace {

constexpr uint16_t kBkTransparent = 1;
constexpr uint16_t kBkOpaque = 2;
constexpr uint16_t kPenSolid = 0;
constexpr uint16_t kPenNull = 5;
constexpr uint16_t kBrushSolid = 0;
constexpr uint16_t kBrushHollow = 1;

int16_t C16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

WmfRect ToWmf(const Rect& r) { return WmfRect{C16(r.left), C16(r.top), C16(r.right), C16(r.bottom)}; }

void DrawText(WmfWriter& w, const PageText& t) {
  w.BeginObject("STRING");
  // The exact text, blanks included, for the reader's TEMPTEXT.
  w.MarkCountedText(t.text);
  w.SetTextColor(ToColorRef(t.colour));
  WmfFont font;
  font.height = C16(-PointsToThousandths(t.font.points));
  font.weight = IsBold(t.font.style) ? 700 : 400;
  font.italic = IsItalic(t.font.style);
  font.face.assign(t.font.face, 0, 31);
  const uint16_t f = w.CreateFont(font);
  w.SelectObject(f);
  uint16_t options = kEtoClipped;
  if (t.background == kNoColour) {
    w.SetBkMode(kBkTransparent);
  } else {
    w.SetBkMode(kBkOpaque);
    w.SetBkColor(ToColorRef(t.background));
    options |= kEtoOpaque;
  }
  w.ExtTextOut(C16(t.x), C16(t.y), t.text, options, ToWmf(t.box));
  w.EndObject("STRING");
  w.DeleteObject(f);
}

void DrawLine(WmfWriter& w, const PageLine& l) {
  w.BeginObject("LINE");
  const uint16_t pen = w.CreatePen(kPenSolid, C16(l.width), ToColorRef(l.colour));
  w.SelectObject(pen);
  w.MoveTo(C16(l.x1), C16(l.y1));
  w.LineTo(C16(l.x2), C16(l.y2));
  w.EndObject("LINE");
  w.DeleteObject(pen);
}

void DrawBox(WmfWriter& w, const PageBox& b) {
  w.BeginObject("BOX");
  const uint16_t brush = b.fill == kNoColour ? w.CreateBrush(kBrushHollow, 0)
                                             : w.CreateBrush(kBrushSolid, ToColorRef(b.fill));
  w.SelectObject(brush);
  const uint16_t pen = b.border_colour == kNoColour
                           ? w.CreatePen(kPenNull, 0, 0)
                           : w.CreatePen(kPenSolid, C16(b.border_width), ToColorRef(b.border_colour));
  w.SelectObject(pen);
  w.Rectangle(ToWmf(b.box));
  w.EndObject("BOX");
  w.DeleteObject(pen);
  w.DeleteObject(brush);
}

// Section names are cut to the nine characters a reader keeps.
std::string_view SectionName(const std::string& name) { return std::string_view(name).substr(0, 9); }

}  // namespace

uint32_t ToColorRef(int32_t rgb) {
  const uint32_t v = static_cast<uint32_t>(rgb) & 0xFFFFFF;
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

int32_t FromColorRef(uint32_t c) {
  return static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

namespace {

// Section marks by item index (first item for a start, last for an end),
// each list in item order and, at one item, in the order of the sections.
struct SectionMarks {
  std::vector<std::pair<size_t, size_t>> starts, ends;  // (item, section)
  explicit SectionMarks(const std::vector<PageSection>& sections) {
    starts.reserve(sections.size());
    ends.reserve(sections.size());
    for (size_t k = 0; k < sections.size(); ++k) {
      if (sections[k].end <= sections[k].first) continue;  // an empty section is not marked
      starts.emplace_back(sections[k].first, k);
      ends.emplace_back(sections[k].end - 1, k);
    }
    // Bands are drawn one after another, so the marks are nearly always in
    // order already.
    auto by_item = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(starts.begin(), starts.end(), by_item)) std::stable_sort(starts.begin(), starts.end(), by_item);
    if (!std::is_sorted(ends.begin(), ends.end(), by_item)) std::stable_sort(ends.begin(), ends.end(), by_item);
  }
};

void DrawPage(WmfWriter& w, const PageModel& page) {
  w.SetWindowOrg(0, 0);
  w.SetTextAlign(0);  // reference point at the top left of the text
  w.SetBkMode(kBkTransparent);
  const SectionMarks marks(page.sections);
  size_t next_start = 0, next_end = 0;
  for (size_t i = 0; i < page.items.size(); ++i) {
    for (; next_start < marks.starts.size() && marks.starts[next_start].first == i; ++next_start)
      w.BeginSection(SectionName(page.sections[marks.starts[next_start].second].name));
    const PageItem& item = page.items[i];
    if (auto* t = std::get_if<PageText>(&item.shape)) {
      DrawText(w, *t);
    } else if (auto* l = std::get_if<PageLine>(&item.shape)) {
      DrawLine(w, *l);
    } else {
      DrawBox(w, std::get<PageBox>(item.shape));
    }
    for (; next_end < marks.ends.size() && marks.ends[next_end].first == i; ++next_end)
      w.EndSection(SectionName(page.sections[marks.ends[next_end].second].name));
  }
}

WmfRect PageFrame(const PageModel& page) { return WmfRect{0, 0, C16(page.width), C16(page.height)}; }

// The bytes into `path` with one write. A page that cannot be written whole
// is removed, so no half page is left to be read; the queue lists a page only
// once it is written.
int WriteWhole(std::span<const uint8_t> bytes, const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return e;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(path.c_str());
    return e;
  }
  return 0;
}

}  // namespace

std::vector<uint8_t> PageToMetafile(const PageModel& page) {
  WmfWriter w(PageFrame(page), kPageUnitsPerInch);
  DrawPage(w, page);
  return w.Finish();
}

int WritePageMetafile(const PageModel& page, const std::string& path, std::vector<uint8_t>* scratch) {
  WmfWriter w(PageFrame(page), kPageUnitsPerInch, scratch ? std::move(*scratch) : std::vector<uint8_t>());
  DrawPage(w, page);
  const int result = WriteWhole(w.Finished(), path);
  if (scratch) *scratch = w.TakeStorage();
  return result;
}

}  // namespace platform::print
