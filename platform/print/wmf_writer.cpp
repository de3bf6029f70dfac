#include "platform/print/wmf_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace platform {
namespace {

// Parameter bytes of one record, built on the stack: a page has hundreds
// of records, and only a bitmap or a very long text needs the heap.
class Params {
 public:
  Params() = default;
  Params(const Params&) = delete;
  Params& operator=(const Params&) = delete;

  Params& U16(uint16_t v) {
    uint8_t* at = Grow(2);
    at[0] = static_cast<uint8_t>(v & 0xFF);
    at[1] = static_cast<uint8_t>(v >> 8);
    return *this;
  }
  Params& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  Params& U32(uint32_t v) {
    U16(static_cast<uint16_t>(v & 0xFFFF));
    return U16(static_cast<uint16_t>(v >> 16));
  }
  Params& U8(uint8_t v) {
    *Grow(1) = v;
    return *this;
  }
  // Exactly n bytes: the text cut to n - 1 bytes, NUL-filled.
  Params& Fixed(std::string_view text, size_t n) {
    const size_t len = std::min(text.size(), n - 1);
    uint8_t* at = Grow(n);
    if (len != 0) std::memcpy(at, text.data(), len);
    std::memset(at + len, 0, n - len);
    return *this;
  }
  Params& Bytes(std::string_view text) {
    if (!text.empty()) std::memcpy(Grow(text.size()), text.data(), text.size());
    return *this;
  }
  Params& Bytes(std::span<const uint8_t> data) {
    if (!data.empty()) std::memcpy(Grow(data.size()), data.data(), data.size());
    return *this;
  }
  Params& Rect(WmfRect r) {  // records store rectangles bottom first
    return I16(r.bottom).I16(r.right).I16(r.top).I16(r.left);
  }
  size_t size() const { return size_; }
  std::span<const uint8_t> span() const { return {data_, size_}; }

 private:
  // Room for n more bytes; returns where they go.
  uint8_t* Grow(size_t n) {
    if (size_ + n > capacity_) Spill(size_ + n);
    uint8_t* at = data_ + size_;
    size_ += n;
    return at;
  }
  void Spill(size_t need) {
    std::vector<uint8_t> bigger(std::max(need, 2 * capacity_));
    std::memcpy(bigger.data(), data_, size_);
    heap_ = std::move(bigger);
    data_ = heap_.data();
    capacity_ = heap_.size();
  }

  std::array<uint8_t, 320> inline_;  // the longest marker record is 278 bytes
  std::vector<uint8_t> heap_;
  uint8_t* data_ = inline_.data();
  size_t capacity_ = inline_.size();
  size_t size_ = 0;
};

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  PutU16(out, at, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

WmfWriter::WmfWriter(WmfRect box, uint16_t units_per_inch, std::vector<uint8_t> storage)
    : box_(box), units_per_inch_(units_per_inch), records_(std::move(storage)) {
  records_.clear();
  // A report page is some tens of kilobytes: one allocation holds most.
  records_.reserve(64 * 1024);
  records_.resize(kHeaderBytes);
}

uint16_t WmfWriter::NewObject() {
  size_t n = 0;
  while (n < in_use_.size() && in_use_[n]) ++n;
  if (n == in_use_.size()) in_use_.push_back(false);
  in_use_[n] = true;
  ++objects_in_use_;
  max_objects_ = std::max<uint16_t>(max_objects_, objects_in_use_);
  return static_cast<uint16_t>(n);
}

uint16_t WmfWriter::CreateBrush(uint16_t style, uint32_t color, uint16_t hatch) {
  Record(kMetaCreateBrushIndirect, Params().U16(style).U32(color).U16(hatch).span());
  return NewObject();
}

uint16_t WmfWriter::CreatePen(uint16_t style, int16_t width, uint32_t color) {
  Record(kMetaCreatePenIndirect, Params().U16(style).I16(width).I16(0).U32(color).span());
  return NewObject();
}

uint16_t WmfWriter::CreateFont(const WmfFont& f) {
  Params p;
  p.I16(f.height).I16(f.width).I16(f.escapement).I16(f.orientation).I16(f.weight);
  p.U8(f.italic ? 1 : 0).U8(f.underline ? 1 : 0).U8(f.strike_out ? 1 : 0).U8(f.charset);
  p.U8(0).U8(0).U8(0).U8(0);  // precision, clipping, quality, pitch and family
  p.Fixed(f.face, 32);
  Record(kMetaCreateFontIndirect, p.span());
  return NewObject();
}

void WmfWriter::SelectObject(uint16_t number) {
  Record(kMetaSelectObject, Params().U16(number).span());
}

void WmfWriter::DeleteObject(uint16_t number) {
  Record(kMetaDeleteObject, Params().U16(number).span());
  if (number < in_use_.size() && in_use_[number]) {
    in_use_[number] = false;
    --objects_in_use_;
  }
}

void WmfWriter::SaveDc() { Record(kMetaSaveDc, {}); }
void WmfWriter::RestoreDc(int16_t level) { Record(kMetaRestoreDc, Params().I16(level).span()); }
void WmfWriter::SetBkColor(uint32_t color) { Record(kMetaSetBkColor, Params().U32(color).span()); }
void WmfWriter::SetBkMode(uint16_t mode) { Record(kMetaSetBkMode, Params().U16(mode).span()); }
void WmfWriter::SetTextAlign(uint16_t align) {
  Record(kMetaSetTextAlign, Params().U16(align).span());
}
void WmfWriter::SetTextColor(uint32_t color) {
  Record(kMetaSetTextColor, Params().U32(color).span());
}
void WmfWriter::SetWindowOrg(int16_t x, int16_t y) {
  Record(kMetaSetWindowOrg, Params().I16(y).I16(x).span());
}
void WmfWriter::MoveTo(int16_t x, int16_t y) { Record(kMetaMoveTo, Params().I16(y).I16(x).span()); }
void WmfWriter::LineTo(int16_t x, int16_t y) { Record(kMetaLineTo, Params().I16(y).I16(x).span()); }
void WmfWriter::Rectangle(WmfRect r) { Record(kMetaRectangle, Params().Rect(r).span()); }
void WmfWriter::RoundRect(WmfRect r, int16_t corner_width, int16_t corner_height) {
  Record(kMetaRoundRect, Params().I16(corner_height).I16(corner_width).Rect(r).span());
}
void WmfWriter::Ellipse(WmfRect r) { Record(kMetaEllipse, Params().Rect(r).span()); }

void WmfWriter::Arc(WmfRect r, WmfPoint start, WmfPoint end) {
  Record(kMetaArc, Params().I16(end.y).I16(end.x).I16(start.y).I16(start.x).Rect(r).span());
}
void WmfWriter::Chord(WmfRect r, WmfPoint start, WmfPoint end) {
  Record(kMetaChord, Params().I16(end.y).I16(end.x).I16(start.y).I16(start.x).Rect(r).span());
}
void WmfWriter::Pie(WmfRect r, WmfPoint start, WmfPoint end) {
  Record(kMetaPie, Params().I16(end.y).I16(end.x).I16(start.y).I16(start.x).Rect(r).span());
}

void WmfWriter::Polygon(std::span<const WmfPoint> points) {
  Params p;
  p.I16(static_cast<int16_t>(points.size()));
  for (const WmfPoint& pt : points) p.I16(pt.x).I16(pt.y);
  Record(kMetaPolygon, p.span());
}

void WmfWriter::SetStretchBltMode(uint16_t mode) {
  Record(kMetaSetStretchBltMode, Params().U16(mode).span());
}

void WmfWriter::StretchDib(int16_t x, int16_t y, int16_t width, int16_t height,
                           std::span<const uint8_t> dib) {
  Params p;
  p.U32(0x00CC0020);  // SRCCOPY
  p.U16(0);           // colours are RGB values
  p.I16(height).I16(width).I16(0).I16(0);  // source height, width, y, x
  p.I16(height).I16(width).I16(y).I16(x);  // destination height, width, y, x
  p.Bytes(dib);
  Record(kMetaStretchDib, p.span());
}

void WmfWriter::ExtTextOut(int16_t x, int16_t y, std::string_view text, uint16_t options,
                           std::optional<WmfRect> rect) {
  Params p;
  p.I16(y).I16(x).I16(static_cast<int16_t>(text.size())).U16(options);
  if (options != 0) {
    // Whenever options are given the rectangle field is present (the reader
    // expects the text at byte 22 then).
    WmfRect r = rect.value_or(WmfRect{});
    p.I16(r.left).I16(r.top).I16(r.right).I16(r.bottom);
  }
  p.Bytes(text);
  Record(kMetaExtTextOut, p.span());
}

void WmfWriter::Escape(std::span<const uint8_t> data) {
  uint8_t* at = AppendRecord(kMetaEscape, 4 + data.size());
  at[0] = 15;  // MFCOMMENT
  at[1] = 0;
  at[2] = static_cast<uint8_t>(data.size() & 0xFF);
  at[3] = static_cast<uint8_t>((data.size() >> 8) & 0xFF);
  if (!data.empty()) std::memcpy(at + 4, data.data(), data.size());
}

void WmfWriter::MarkText(std::string_view text) {
  // data offsets are record offsets - 10: command 9 text at record byte 24
  Params d;
  d.U16(kMarkerSignature).U16(kMarkerText).Fixed("", 10).Fixed(text, 260);
  Escape(d.span());
}

void WmfWriter::MarkCountedText(std::string_view text) {
  Params d;
  d.U16(kMarkerSignature).U16(kMarkerCountedText).Fixed("", 20);
  d.U16(static_cast<uint16_t>(text.size())).U16(0).Bytes(text);
  Escape(d.span());
}

void WmfWriter::BeginObject(std::string_view type, std::string_view comment, bool continuation) {
  Params d;
  d.U16(kMarkerSignature).U16(kMarkerBeginObject).Fixed(type, 20);
  d.U16(static_cast<uint16_t>(comment.size())).U16(continuation ? 1 : 0).Bytes(comment);
  Escape(d.span());
}

void WmfWriter::EndObject(std::string_view type, bool continuation) {
  Params d;
  d.U16(kMarkerSignature).U16(kMarkerEndObject).Fixed(type, 20);
  d.U16(0).U16(continuation ? 1 : 0);
  Escape(d.span());
}

void WmfWriter::BeginSection(std::string_view name) {
  Params d;
  d.U16(kMarkerSignature).U16(kMarkerSectionStart).Fixed(name, 20);
  Escape(d.span());
}

void WmfWriter::EndSection(std::string_view name) {
  Params d;
  d.U16(kMarkerSignature).U16(kMarkerSectionEnd).Fixed(name, 20);
  Escape(d.span());
}

uint8_t* WmfWriter::AppendRecord(uint16_t function, size_t param_bytes) {
  const size_t body = param_bytes + (param_bytes & 1);  // records hold whole words
  const uint32_t words = static_cast<uint32_t>(3 + body / 2);
  max_record_words_ = std::max(max_record_words_, words);
  const size_t at = records_.size();
  records_.resize(at + 6 + body);  // the pad byte of an odd length is 0
  PutU32(records_, at, words);
  PutU16(records_, at + 4, function);
  return records_.data() + at + 6;
}

void WmfWriter::Record(uint16_t function, std::span<const uint8_t> params) {
  uint8_t* at = AppendRecord(function, params.size());
  if (!params.empty()) std::memcpy(at, params.data(), params.size());
}

void WmfWriter::Raw(std::span<const uint8_t> bytes) {
  records_.insert(records_.end(), bytes.begin(), bytes.end());
}

const std::vector<uint8_t>& WmfWriter::Finished() {
  if (!finished_) {
    Record(kMetaEof, {});
    finished_ = true;
  }
  std::vector<uint8_t>& out = records_;
  const size_t record_bytes = records_.size() - kHeaderBytes;
  PutU32(out, 0, kPlaceableKey);
  PutU16(out, 4, 0);
  PutU16(out, 6, static_cast<uint16_t>(box_.left));
  PutU16(out, 8, static_cast<uint16_t>(box_.top));
  PutU16(out, 10, static_cast<uint16_t>(box_.right));
  PutU16(out, 12, static_cast<uint16_t>(box_.bottom));
  PutU16(out, 14, units_per_inch_);
  PutU32(out, 16, 0);
  uint16_t checksum = 0;
  for (size_t i = 0; i < 20; i += 2) checksum ^= static_cast<uint16_t>(out[i] | (out[i + 1] << 8));
  PutU16(out, 20, checksum);
  // standard header: type 1 (disk), 9 words, version 3.0
  PutU16(out, 22, 1);
  PutU16(out, 24, 9);
  PutU16(out, 26, 0x0300);
  PutU32(out, 28, static_cast<uint32_t>(9 + record_bytes / 2));
  PutU16(out, 32, max_objects_);
  PutU32(out, 34, max_record_words_);
  PutU16(out, 38, 0);
  return out;
}

std::vector<uint8_t> WmfWriter::Finish() { return Finished(); }

bool WmfWriter::SaveTo(const std::string& path) {
  std::vector<uint8_t> bytes = Finish();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  return static_cast<bool>(f);
}

}  // namespace platform
