/*
 * Plays a placeable WMF back into a PageModel. Run checks the header, takes a scale from its units
 * per inch, then walks the records one by one and hands each to Play. Create records fill an
 * object table keyed by slot, and select records copy the chosen pen, brush or font into the
 * current state. LineTo, Rectangle and ExtTextOut then turn that state into page items.
 * Coordinates have the window origin taken off and are scaled, so items come out in thousandths of
 * an inch. ReadPageMetafile runs a Reader into a fresh model and stores it only on success.
 */
#include "platform/print/page_metafile_reader.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "platform/print/page_metafile.h"
#include "platform/print/wmf_writer.h"

namespace platform::print {

namespace {

// The drawing objects as the create records carry them; colours stay COLORREF until an item is
// made from them.
struct Pen {
  int style = 0;
  int width = 0;
  uint32_t colour = 0;
};
struct Brush {
  int style = 0;
  uint32_t colour = 0;
};
struct Font {
  int height = 0;
  int weight = 400;
  bool italic = false;
  std::string face;
};
using Object = std::variant<Pen, Brush, Font>;

class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, PageModel* page) : b_(bytes), page_(page) {}

  int Run(std::string* error) {
    // 40 bytes is the 22-byte placeable header plus the 18-byte standard header; the records start
    // right after them, at byte 40.
    if (b_.size() < 40 || U32(0) != kPlaceableKey) return Fail(error, "not a placeable metafile");
    const int left = I16(6), top = I16(8), right = I16(10), bottom = I16(12);
    const int upi = U16(14);
    if (upi == 0) return Fail(error, "units per inch is 0");
    // For example, 2000 units per inch gives a scale of 0.5, so a frame 17000 wide becomes a page
    // width of 8500; at 1000 units per inch the values pass unchanged.
    scale_ = 1000.0 / upi;
    page_->width = Scale(right - left);
    page_->height = Scale(bottom - top);
    page_->items.clear();
    size_t pos = 40;
    while (pos + 6 <= b_.size()) {
      const uint64_t words = U32(pos);
      const uint16_t fn = U16(pos + 4);
      // Each record starts with its size in 16-bit words (4 bytes) and its function (2 bytes), and
      // its parameters follow from byte 6. A size under 3 words could not hold that header and
      // would keep pos from moving on. The size is read as 64-bit so that words * 2 cannot
      // overflow.
      if (words < 3 || pos + words * 2 > b_.size()) return Fail(error, "damaged record at byte " + std::to_string(pos));
      if (fn == kMetaEof) return kMetafileOk;
      rec_ = pos + 6;
      rec_end_ = pos + static_cast<size_t>(words) * 2;
      if (!Play(fn)) return Fail(error, "damaged record at byte " + std::to_string(pos));
      pos = rec_end_;
    }
    return kMetafileOk;  // a missing end record loses nothing drawn before it
  }

 private:
  int Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return kMetafileInvalid;
  }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(b_[at] | (b_[at + 1] << 8)); }
  int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const { return U16(at) | (static_cast<uint32_t>(U16(at + 2)) << 16); }
  bool Has(size_t bytes) const { return rec_ + bytes <= rec_end_; }
  int P16(size_t index) const { return I16(rec_ + index * 2); }
  // Truncates toward zero, so -2.5 becomes -2.
  int Scale(int v) const { return static_cast<int>(std::trunc(v * scale_)); }
  // The window origin is taken off before scaling: with the origin at (100, 0) and a scale of 1, x
  // 350 becomes 250.
  int X(int x) const { return Scale(x - org_x_); }
  int Y(int y) const { return Scale(y - org_y_); }

  // Takes the lowest free slot, so a slot freed by DeleteObject is used again. The new object is
  // also selected at once.
  void AddObject(Object o) {
    uint16_t n = 0;
    while (objects_.count(n)) ++n;
    objects_[n] = std::move(o);
    Select(n);
  }
  // An unknown slot is ignored. The object is copied into the current pen, brush or font, so
  // deleting it later leaves the selection in place.
  void Select(uint16_t n) {
    auto it = objects_.find(n);
    if (it == objects_.end()) return;
    if (std::holds_alternative<Pen>(it->second)) pen_ = std::get<Pen>(it->second);
    if (std::holds_alternative<Brush>(it->second)) brush_ = std::get<Brush>(it->second);
    if (std::holds_alternative<Font>(it->second)) font_ = std::get<Font>(it->second);
  }

  bool Play(uint16_t fn) {
    switch (fn) {
      case kMetaCreatePenIndirect:
        if (!Has(10)) return false;
        // The record holds the style, then the pen width as the x of a point (its y word is not
        // read), then the colour at byte 6.
        AddObject(Pen{U16(rec_), P16(1), U32(rec_ + 6)});
        return true;
      case kMetaCreateBrushIndirect:
        if (!Has(6)) return false;
        AddObject(Brush{U16(rec_), U32(rec_ + 2)});
        return true;
      case kMetaCreateFontIndirect: {
        if (!Has(18)) return false;
        Font f;
        f.height = P16(0);
        // The font record's words are height, width, escapement, orientation and weight. The
        // italic flag is byte 10, and the face name starts at byte 18; it is read up to its NUL,
        // the record end or 32 bytes.
        f.weight = P16(4);
        f.italic = b_[rec_ + 10] != 0;
        size_t at = rec_ + 18;
        while (at < rec_end_ && at < rec_ + 18 + 32 && b_[at] != 0) f.face += static_cast<char>(b_[at++]);
        AddObject(std::move(f));
        return true;
      }
      case kMetaSelectObject:
        if (!Has(2)) return false;
        Select(U16(rec_));
        return true;
      case kMetaDeleteObject:
        if (!Has(2)) return false;
        objects_.erase(U16(rec_));
        return true;
      case kMetaSetTextColor:
        if (!Has(4)) return false;
        text_colour_ = U32(rec_);
        return true;
      case kMetaSetBkColor:
        if (!Has(4)) return false;
        bk_colour_ = U32(rec_);
        return true;
      case kMetaSetBkMode:
        if (!Has(2)) return false;
        bk_mode_ = U16(rec_);
        return true;
      case kMetaSetWindowOrg:
        if (!Has(4)) return false;
        // WMF stores point parameters in reverse, y first; MoveTo and LineTo below do the same.
        org_y_ = P16(0);
        org_x_ = P16(1);
        return true;
      case kMetaMoveTo:
        if (!Has(4)) return false;
        cur_y_ = P16(0);
        cur_x_ = P16(1);
        return true;
      case kMetaLineTo: {
        if (!Has(4)) return false;
        const int y = P16(0), x = P16(1);
        // Style 5 is the writer's null pen. A LineTo with it draws nothing but still moves the
        // current point.
        if (pen_.style != 5) {
          PageLine l{X(cur_x_), Y(cur_y_), X(x), Y(y), Scale(pen_.width), FromColorRef(pen_.colour)};
          // Items read back carry control 0, since the metafile does not record which control drew
          // them.
          page_->items.push_back(PageItem{0, l});
        }
        cur_x_ = x;
        cur_y_ = y;
        return true;
      }
      case kMetaRectangle: {
        if (!Has(8)) return false;
        PageBox box;
        // The four words come in reverse order: bottom, right, top, left.
        box.box = Rect{X(P16(3)), Y(P16(2)), X(P16(1)), Y(P16(0))};
        box.border_width = Scale(pen_.width);
        // Pen style 5 and brush style 1 are the writer's null pen and hollow brush.
        box.border_colour = pen_.style == 5 ? kNoColour : FromColorRef(pen_.colour);
        box.fill = brush_.style == 1 ? kNoColour : FromColorRef(brush_.colour);
        page_->items.push_back(PageItem{0, box});
        return true;
      }
      case kMetaExtTextOut:
        return TextOut();
      default:
        return true;  // markers and records a page does not need
    }
  }

  bool TextOut() {
    if (!Has(8)) return false;
    // The words are y, x, byte count and options. The clipping or opaque rectangle (left, top,
    // right, bottom) follows only when an option asks for it, and then comes the text.
    const int y = P16(0), x = P16(1), n = P16(2);
    const uint16_t options = U16(rec_ + 6);
    size_t at = rec_ + 8;
    PageText t;
    t.x = X(x);
    t.y = Y(y);
    const bool has_rect = (options & (kEtoOpaque | kEtoClipped)) != 0;
    if (has_rect) {
      if (!Has(16)) return false;
      t.box = Rect{X(P16(4)), Y(P16(5)), X(P16(6)), Y(P16(7))};
      at += 8;
    }
    // A negative count, or one running past the record, marks the record damaged. Taking exactly n
    // bytes leaves out the pad byte after an odd count.
    if (n < 0 || at + static_cast<size_t>(n) > rec_end_) return false;
    t.text.assign(reinterpret_cast<const char*>(&b_[at]), static_cast<size_t>(n));
    const int height = std::abs(font_.height);
    t.font.face = font_.face;
    // The absolute height is scaled to thousandths and then times 72/1000 gives points: a height
    // of -125 at 1000 units per inch gives 125 * 72 / 1000 = 9 points.
    t.font.points = static_cast<int>(std::lround(Scale(height) * 72.0 / 1000.0));
    // Weight 600 or more reads as bold (the writer uses 700 and 400). Bold is bit 1 and italic bit
    // 2.
    t.font.style = static_cast<FontStyle>((font_.weight >= 600 ? 1 : 0) | (font_.italic ? 2 : 0));
    t.colour = FromColorRef(text_colour_);
    // Mode 1 is the writer's transparent mode.
    t.background = bk_mode_ == 1 ? kNoColour : FromColorRef(bk_colour_);
    // Without a rectangle, the box is zero wide and one font height tall, at the text's origin.
    if (!has_rect) t.box = Rect{t.x, t.y, t.x, t.y + Scale(height)};
    page_->items.push_back(PageItem{0, std::move(t)});
    return true;
  }

  std::span<const uint8_t> b_;
  PageModel* page_;
  double scale_ = 1.0;
  size_t rec_ = 0;
  size_t rec_end_ = 0;
  std::map<uint16_t, Object> objects_;
  Pen pen_;
  Brush brush_;
  Font font_;
  uint32_t text_colour_ = 0;
  // The state starts as black text on an opaque white background, which is what a page gets before
  // any SetTextColor, SetBkColor or SetBkMode.
  uint32_t bk_colour_ = 0xFFFFFF;
  uint16_t bk_mode_ = 2;
  int org_x_ = 0, org_y_ = 0;
  int cur_x_ = 0, cur_y_ = 0;
};

}  // namespace

// The metafile holds no page number, sections or detail bands. The caller's number is kept, and
// the other two come back empty. On failure, `*page` is left as it was.
int ReadPageMetafile(std::span<const uint8_t> bytes, PageModel* page, std::string* error) {
  PageModel read;
  const int r = Reader(bytes, &read).Run(error);
  if (r == kMetafileOk) {
    read.number = page->number;
    *page = std::move(read);
  }
  return r;
}

int ReadPageMetafileFile(const std::string& path, PageModel* page, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return kMetafileUnreadable;
  }
  // Reads the whole file; bad() then tells a read error apart from the normal end of the file.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (error) *error = "cannot read " + path;
    return kMetafileUnreadable;
  }
  std::string why;
  const int r = ReadPageMetafile(bytes, page, &why);
  // The reader's reason is given after the path.
  if (r != kMetafileOk && error) *error = path + ": " + why;
  return r;
}

}  // namespace platform::print
