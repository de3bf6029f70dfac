#include "platform/print/page_metafile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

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
  font.face = t.font.face.substr(0, 31);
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
std::string SectionName(const std::string& name) { return name.substr(0, 9); }

}  // namespace

uint32_t ToColorRef(int32_t rgb) {
  const uint32_t v = static_cast<uint32_t>(rgb) & 0xFFFFFF;
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

int32_t FromColorRef(uint32_t c) {
  return static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

std::vector<uint8_t> PageToMetafile(const PageModel& page) {
  WmfWriter w(WmfRect{0, 0, C16(page.width), C16(page.height)}, kPageUnitsPerInch);
  w.SetWindowOrg(0, 0);
  w.SetTextAlign(0);  // reference point at the top left of the text
  w.SetBkMode(kBkTransparent);
  for (size_t i = 0; i < page.items.size(); ++i) {
    for (const PageSection& s : page.sections) {
      if (s.first == i && s.end > s.first) w.BeginSection(SectionName(s.name));
    }
    const PageItem& item = page.items[i];
    if (auto* t = std::get_if<PageText>(&item.shape)) {
      DrawText(w, *t);
    } else if (auto* l = std::get_if<PageLine>(&item.shape)) {
      DrawLine(w, *l);
    } else {
      DrawBox(w, std::get<PageBox>(item.shape));
    }
    for (const PageSection& s : page.sections) {
      if (s.end == i + 1 && s.end > s.first) w.EndSection(SectionName(s.name));
    }
  }
  return w.Finish();
}

int WritePageMetafile(const PageModel& page, const std::string& path) {
  const std::vector<uint8_t> bytes = PageToMetafile(page);
  // Written beside the target and renamed, so a reader never sees half a page.
  const std::string tmp = path + ".part";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return e;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return e;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return e;
  }
  return 0;
}

}  // namespace platform::print
