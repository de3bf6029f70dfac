/*
 * Builds one placeable metafile in a byte buffer. Each drawing call goes through AppendRecord,
 * which reserves the record's size and function words and returns where the parameters go; the Out
 * cursor then writes them there little-endian. The first 40 bytes are held back for the two
 * headers, which Finished fills in from the box, the units, and the largest object count and
 * record size seen while writing. Object numbers come from an in-use table, lowest free slot
 * first, and markers are escape records carrying a signature, a command and fixed or counted text.
 */
#include "platform/print/wmf_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace platform {
namespace {

// Writes parameter bytes in the metafile's order, little-endian, straight
// into the record's room (sized beforehand by the caller).
class Out {
 public:
  explicit Out(uint8_t* at) : at_(at) {}

  Out& U16(uint16_t v) {
    at_[0] = static_cast<uint8_t>(v & 0xFF);
    at_[1] = static_cast<uint8_t>(v >> 8);
    at_ += 2;
    return *this;
  }
  Out& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  // Low word first, so 0x12345678 is stored as 78 56 34 12.
  Out& U32(uint32_t v) {
    U16(static_cast<uint16_t>(v & 0xFFFF));
    return U16(static_cast<uint16_t>(v >> 16));
  }
  Out& U8(uint8_t v) {
    *at_++ = v;
    return *this;
  }
  // Exactly N bytes: the text cut to N - 1 bytes, NUL-filled.
  template <size_t N>
  Out& Fixed(std::string_view text) {
    std::memset(at_, 0, N);  // a constant size: no call
    // At most N - 1 bytes are copied, so the last byte stays NUL; with N = 32 and the face
    // "Arial", 5 bytes are copied and 27 stay zero.
    Copy(at_, text.data(), std::min(text.size(), N - 1));
    at_ += N;
    return *this;
  }
  Out& Bytes(const void* data, size_t n) {
    Copy(at_, data, n);
    at_ += n;
    return *this;
  }
  Out& Bytes(std::string_view text) { return Bytes(text.data(), text.size()); }
  Out& Rect(WmfRect r) {  // records store rectangles bottom first
    return I16(r.bottom).I16(r.right).I16(r.top).I16(r.left);
  }

 private:
  // Most texts of a page are a few bytes long: copied inline, not by a call.
  static void Copy(uint8_t* to, const void* from, size_t n) {
    // Longer copies go to memcpy with a run-time size.
    if (n > 32) {
      std::memcpy(to, from, n);
      return;
    }
    // Constant-size pieces by the bits of n (which is at most 32).
    const uint8_t* f = static_cast<const uint8_t*>(from);
    // Each set bit of n copies that many bytes and moves both pointers on; e.g. n = 13 (binary
    // 1101) copies 8, then 4, then 1 byte.
    auto piece = [&](size_t bytes) {
      if ((n & bytes) == 0) return;
      if (bytes == 32) std::memcpy(to, f, 32);
      if (bytes == 16) std::memcpy(to, f, 16);
      if (bytes == 8) std::memcpy(to, f, 8);
      if (bytes == 4) std::memcpy(to, f, 4);
      if (bytes == 2) std::memcpy(to, f, 2);
      if (bytes == 1) *to = *f;
      to += bytes;
      f += bytes;
    };
    piece(32);
    piece(16);
    piece(8);
    piece(4);
    piece(2);
    piece(1);
  }

  uint8_t* at_;
};

// Little-endian store at a fixed offset, used for the record sizes and the headers, which are
// written after the cursor has moved on.
void PutU16(uint8_t* out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* out, size_t at, uint32_t v) {
  PutU16(out, at, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, at + 2, static_cast<uint16_t>(v >> 16));
}

// A report page is some tens of kilobytes: one allocation holds most.
constexpr size_t kInitialRoom = 64 * 1024;

// Marker data: signature and command, then the fields of the command.
constexpr size_t kMarkerHead = 4;
constexpr size_t kMarkerName = 20;  // object type or section name

}  // namespace

WmfWriter::WmfWriter(WmfRect box, uint16_t units_per_inch, std::vector<uint8_t> storage)
    : box_(box), units_per_inch_(units_per_inch), records_(std::move(storage)) {
  // The room only grows: a larger reused buffer keeps its room, and a smaller one is brought up to
  // 64 KiB.
  if (records_.size() < kInitialRoom) records_.resize(kInitialRoom);
  size_ = kHeaderBytes;  // written when the file is finished
}

uint8_t* WmfWriter::Extend(size_t more) {
  // The room at least doubles, so appends cost amortised constant time; e.g. room 65536, size_
  // 65530 and more 10 give 131072. Resizing can move the buffer, so a pointer returned earlier is
  // valid only until the next append.
  if (records_.size() - size_ < more) records_.resize(std::max(size_ + more, 2 * records_.size()));
  uint8_t* at = records_.data() + size_;
  size_ += more;
  return at;
}

uint16_t WmfWriter::NewObject() {
  // Scans for the lowest free slot; e.g. with slots 0 and 1 taken and 0 then deleted, the next
  // create gets 0 again.
  size_t n = 0;
  while (n < in_use_.size() && in_use_[n]) ++n;
  // With no free slot the table gets one more entry, so it never shrinks.
  if (n == in_use_.size()) in_use_.push_back(false);
  in_use_[n] = true;
  ++objects_in_use_;
  // A high-water mark, written as the header's object count; deleting objects never lowers it.
  max_objects_ = std::max<uint16_t>(max_objects_, objects_in_use_);
  return static_cast<uint16_t>(n);
}

uint16_t WmfWriter::CreateBrush(uint16_t style, uint32_t color, uint16_t hatch) {
  // The record holds no object number; the returned number is the table slot the object takes.
  Out(AppendRecord(kMetaCreateBrushIndirect, 8)).U16(style).U32(color).U16(hatch);
  return NewObject();
}

uint16_t WmfWriter::CreatePen(uint16_t style, int16_t width, uint32_t color) {
  // Ten bytes: the style, the pen width as a point whose second coordinate is 0, then the colour.
  Out(AppendRecord(kMetaCreatePenIndirect, 10)).U16(style).I16(width).I16(0).U32(color);
  return NewObject();
}

uint16_t WmfWriter::CreateFont(const WmfFont& f) {
  // 50 bytes: five 16-bit values (10), eight single bytes (8) and the 32-byte face.
  Out p(AppendRecord(kMetaCreateFontIndirect, 50));
  p.I16(f.height).I16(f.width).I16(f.escapement).I16(f.orientation).I16(f.weight);
  p.U8(f.italic ? 1 : 0).U8(f.underline ? 1 : 0).U8(f.strike_out ? 1 : 0).U8(f.charset);
  p.U8(0).U8(0).U8(0).U8(0);  // precision, clipping, quality, pitch and family
  // A face longer than 31 bytes is cut, and the 32nd byte is always NUL.
  p.Fixed<32>(f.face);
  return NewObject();
}

void WmfWriter::SelectObject(uint16_t number) { Out(AppendRecord(kMetaSelectObject, 2)).U16(number); }

void WmfWriter::DeleteObject(uint16_t number) {
  Out(AppendRecord(kMetaDeleteObject, 2)).U16(number);
  // Only a slot in use is freed, so deleting an unknown or already deleted number still writes the
  // record but changes no count.
  if (number < in_use_.size() && in_use_[number]) {
    in_use_[number] = false;
    --objects_in_use_;
  }
}

void WmfWriter::SaveDc() { AppendRecord(kMetaSaveDc, 0); }
void WmfWriter::RestoreDc(int16_t level) { Out(AppendRecord(kMetaRestoreDc, 2)).I16(level); }
void WmfWriter::SetBkColor(uint32_t color) { Out(AppendRecord(kMetaSetBkColor, 4)).U32(color); }
void WmfWriter::SetBkMode(uint16_t mode) { Out(AppendRecord(kMetaSetBkMode, 2)).U16(mode); }
void WmfWriter::SetTextAlign(uint16_t align) { Out(AppendRecord(kMetaSetTextAlign, 2)).U16(align); }
void WmfWriter::SetTextColor(uint32_t color) { Out(AppendRecord(kMetaSetTextColor, 4)).U32(color); }
// Coordinates go y first, the last argument first, as the format stores them.
void WmfWriter::SetWindowOrg(int16_t x, int16_t y) { Out(AppendRecord(kMetaSetWindowOrg, 4)).I16(y).I16(x); }
void WmfWriter::MoveTo(int16_t x, int16_t y) { Out(AppendRecord(kMetaMoveTo, 4)).I16(y).I16(x); }
void WmfWriter::LineTo(int16_t x, int16_t y) { Out(AppendRecord(kMetaLineTo, 4)).I16(y).I16(x); }
void WmfWriter::Rectangle(WmfRect r) { Out(AppendRecord(kMetaRectangle, 8)).Rect(r); }
void WmfWriter::RoundRect(WmfRect r, int16_t corner_width, int16_t corner_height) {
  // 12 bytes: corner height, corner width, then the rectangle bottom first.
  Out(AppendRecord(kMetaRoundRect, 12)).I16(corner_height).I16(corner_width).Rect(r);
}
void WmfWriter::Ellipse(WmfRect r) { Out(AppendRecord(kMetaEllipse, 8)).Rect(r); }

void WmfWriter::Arc(WmfRect r, WmfPoint start, WmfPoint end) {
  // 16 bytes: end point, start point, then the rectangle, each point y before x; Chord and Pie use
  // the same layout.
  Out(AppendRecord(kMetaArc, 16)).I16(end.y).I16(end.x).I16(start.y).I16(start.x).Rect(r);
}
void WmfWriter::Chord(WmfRect r, WmfPoint start, WmfPoint end) {
  Out(AppendRecord(kMetaChord, 16)).I16(end.y).I16(end.x).I16(start.y).I16(start.x).Rect(r);
}
void WmfWriter::Pie(WmfRect r, WmfPoint start, WmfPoint end) {
  Out(AppendRecord(kMetaPie, 16)).I16(end.y).I16(end.x).I16(start.y).I16(start.x).Rect(r);
}

void WmfWriter::Polygon(std::span<const WmfPoint> points) {
  // A count word and four bytes per point, each x before y unlike the other records; e.g. three
  // points give 14 parameter bytes, a record of 10 words.
  Out p(AppendRecord(kMetaPolygon, 2 + 4 * points.size()));
  p.I16(static_cast<int16_t>(points.size()));
  for (const WmfPoint& pt : points) p.I16(pt.x).I16(pt.y);
}

void WmfWriter::SetStretchBltMode(uint16_t mode) { Out(AppendRecord(kMetaSetStretchBltMode, 2)).U16(mode); }

void WmfWriter::StretchDib(int16_t x, int16_t y, int16_t width, int16_t height,
                           std::span<const uint8_t> dib) {
  // 22 fixed bytes come before the bitmap: the raster operation (4), the colour-usage word (2) and
  // eight coordinates (16).
  Out p(AppendRecord(kMetaStretchDib, 22 + dib.size()));
  p.U32(0x00CC0020);  // SRCCOPY
  p.U16(0);           // colours are RGB values
  p.I16(height).I16(width).I16(0).I16(0);  // source height, width, y, x
  p.I16(height).I16(width).I16(y).I16(x);  // destination height, width, y, x
  p.Bytes(dib.data(), dib.size());
}

void WmfWriter::ExtTextOut(int16_t x, int16_t y, std::string_view text, uint16_t options,
                           std::optional<WmfRect> rect) {
  // Whenever options are given the rectangle field is present (the reader
  // expects the text at byte 22 then).
  Out p(AppendRecord(kMetaExtTextOut, 8 + (options != 0 ? 8 : 0) + text.size()));
  // Any nonzero options, not only kEtoOpaque or kEtoClipped, add the 8-byte rectangle; e.g.
  // "Total" without options is 13 bytes, padded to 14, a record of 10 words.
  p.I16(y).I16(x).I16(static_cast<int16_t>(text.size())).U16(options);
  if (options != 0) {
    // A missing rectangle is written as zeros; this one goes left, top, right, bottom, unlike
    // Rect.
    WmfRect r = rect.value_or(WmfRect{});
    p.I16(r.left).I16(r.top).I16(r.right).I16(r.bottom);
  }
  p.Bytes(text);
}

uint8_t* WmfWriter::AppendEscape(size_t data_bytes) {
  uint8_t* at = AppendRecord(kMetaEscape, 4 + data_bytes);
  // The escape's parameters start with function 15 and the data byte count, low byte first; only
  // the count's low 16 bits are stored.
  at[0] = 15;  // MFCOMMENT
  at[1] = 0;
  at[2] = static_cast<uint8_t>(data_bytes & 0xFF);
  at[3] = static_cast<uint8_t>((data_bytes >> 8) & 0xFF);
  return at + 4;
}

// 274 data bytes: signature and command (4), ten zero bytes, then the text in 260 bytes, cut to
// 259; data offset 14 lands at record byte 24 (6 header plus 4 escape bytes).
void WmfWriter::MarkText(std::string_view text) {
  // data offsets are record offsets - 10: command 9 text at record byte 24
  Out(AppendEscape(kMarkerHead + 10 + 260)).U16(kMarkerSignature).U16(kMarkerText).Fixed<10>("").Fixed<260>(text);
}

void WmfWriter::MarkCountedText(std::string_view text) {
  // Signature, command, an empty 20-byte name, a 16-bit length word, a zero word, then the text
  // bytes.
  Out d(AppendEscape(kMarkerHead + kMarkerName + 4 + text.size()));
  d.U16(kMarkerSignature).U16(kMarkerCountedText).Fixed<kMarkerName>("");
  d.U16(static_cast<uint16_t>(text.size())).U16(0).Bytes(text);
}

void WmfWriter::BeginObject(std::string_view type, std::string_view comment, bool continuation) {
  Out d(AppendEscape(kMarkerHead + kMarkerName + 4 + comment.size()));
  d.U16(kMarkerSignature).U16(kMarkerBeginObject).Fixed<kMarkerName>(type);
  // The continuation word is 1 for a continued object, else 0; the comment is counted like
  // MarkCountedText's text.
  d.U16(static_cast<uint16_t>(comment.size())).U16(continuation ? 1 : 0).Bytes(comment);
}

void WmfWriter::EndObject(std::string_view type, bool continuation) {
  Out d(AppendEscape(kMarkerHead + kMarkerName + 4));
  d.U16(kMarkerSignature).U16(kMarkerEndObject).Fixed<kMarkerName>(type);
  // An end marker carries no comment, so its count word is 0.
  d.U16(0).U16(continuation ? 1 : 0);
}

void WmfWriter::BeginSection(std::string_view name) {
  // Only signature, command and the name cut to 19 bytes: 24 data bytes.
  Out(AppendEscape(kMarkerHead + kMarkerName)).U16(kMarkerSignature).U16(kMarkerSectionStart).Fixed<kMarkerName>(name);
}

void WmfWriter::EndSection(std::string_view name) {
  Out(AppendEscape(kMarkerHead + kMarkerName)).U16(kMarkerSignature).U16(kMarkerSectionEnd).Fixed<kMarkerName>(name);
}

uint8_t* WmfWriter::AppendRecord(uint16_t function, size_t param_bytes) {
  // An odd count gets one pad byte; e.g. 13 parameter bytes take 14.
  const size_t body = param_bytes + (param_bytes & 1);  // records hold whole words
  // Three header words (the 32-bit size and the function) plus the body; 14 body bytes give 10
  // words and reserve 20 bytes.
  const uint32_t words = static_cast<uint32_t>(3 + body / 2);
  // The largest record, for the header; it starts at 3, the size of the end-of-file record.
  max_record_words_ = std::max(max_record_words_, words);
  uint8_t* at = Extend(6 + body);
  PutU32(at, 0, words);
  PutU16(at, 4, function);
  // The pad is zeroed here because a reused buffer can still hold old bytes.
  if (body != param_bytes) at[6 + param_bytes] = 0;  // the pad byte of an odd length
  return at + 6;
}

void WmfWriter::Record(uint16_t function, std::span<const uint8_t> params) {
  uint8_t* at = AppendRecord(function, params.size());
  // The parameters are copied as given; only the size words and the pad are computed.
  if (!params.empty()) std::memcpy(at, params.data(), params.size());
}

void WmfWriter::Raw(std::span<const uint8_t> bytes) {
  // No record header is added, and max_record_words_ is not updated.
  if (!bytes.empty()) std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
}

std::span<const uint8_t> WmfWriter::Finished() {
  // The end-of-file record is appended on the first call only; later calls rewrite the headers
  // with the same values.
  if (!finished_) {
    AppendRecord(kMetaEof, 0);
    finished_ = true;
  }
  uint8_t* out = records_.data();
  const size_t record_bytes = size_ - kHeaderBytes;
  // Placeable header, bytes 0..21: the key, a zero handle, the box, units per inch, a reserved
  // zero and the checksum.
  PutU32(out, 0, kPlaceableKey);
  PutU16(out, 4, 0);
  PutU16(out, 6, static_cast<uint16_t>(box_.left));
  PutU16(out, 8, static_cast<uint16_t>(box_.top));
  PutU16(out, 10, static_cast<uint16_t>(box_.right));
  PutU16(out, 12, static_cast<uint16_t>(box_.bottom));
  PutU16(out, 14, units_per_inch_);
  PutU32(out, 16, 0);
  uint16_t checksum = 0;
  // The checksum is the XOR of the ten 16-bit words before it.
  for (size_t i = 0; i < 20; i += 2) checksum ^= static_cast<uint16_t>(out[i] | (out[i + 1] << 8));
  PutU16(out, 20, checksum);
  // standard header: type 1 (disk), 9 words, version 3.0
  PutU16(out, 22, 1);
  PutU16(out, 24, 9);
  PutU16(out, 26, 0x0300);
  // The file size in words counts the 9-word standard header and the records, not the placeable
  // header.
  PutU32(out, 28, static_cast<uint32_t>(9 + record_bytes / 2));
  PutU16(out, 32, max_objects_);
  PutU32(out, 34, max_record_words_);
  PutU16(out, 38, 0);
  // The span points into records_, so a later write, reallocation or TakeStorage invalidates it.
  return {records_.data(), size_};
}

std::vector<uint8_t> WmfWriter::Finish() {
  const std::span<const uint8_t> bytes = Finished();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool WmfWriter::SaveTo(const std::string& path) {
  const std::span<const uint8_t> bytes = Finished();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  // This is the stream state after close, so a failed write or a failed close both give false.
  return static_cast<bool>(f);
}

}  // namespace platform
