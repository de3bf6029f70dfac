/*
 * Draws page models with cairo, either as one PNG per page or as a single PDF. The list-based
 * writers read each page's metafile back with the reader and draw it through DrawPage. DrawPage
 * sends each item, in drawing order, to DrawText, DrawLine or DrawBox, with one FaceCache for the
 * page's fonts. PdfDocument needs Open, then AddPage for each page, then Close; its bytes go
 * through Impl::Write, which keeps the first write error. WritePdf removes a half-written regular
 * file whenever it fails after Open.
 */
#include "platform/print/page_render.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/print/page_metafile_reader.h"
#include "platform/print/text_encoding.h"

namespace platform::print {

namespace {

void SetColour(cairo_t* cr, int32_t rgb) {
  const uint32_t v = static_cast<uint32_t>(rgb) & 0xFFFFFF;
  // Turns 0xRRGGBB into cairo's 0..1 channels: 0xC0C0C0 gives about 0.753 for each.
  cairo_set_source_rgb(cr, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0);
}

// Cairo faces for the fonts of one drawing session.
class FaceCache {
 public:
  explicit FaceCache(FontCatalog& fonts) : fonts_(fonts) {}
  ~FaceCache() {
    // Releases the cache's reference to each face it made.
    for (auto& [key, face] : faces_) cairo_font_face_destroy(face);
  }

  // nullptr when no font is installed; the caller then uses cairo's own.
  cairo_font_face_t* Face(const FontSpec& spec) {
    const ResolvedFont* r = fonts_.Resolve(spec);
    if (!r) return nullptr;
    // A bold spec that resolves to a regular file is emboldened by fontconfig. The flag is part of
    // the key, so both forms of one file can be cached.
    const bool embolden = IsBold(spec.style) && !r->bold;
    auto key = std::make_tuple(r->file, r->index, embolden);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(r->file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, r->index);
    if (embolden) FcPatternAddBool(pattern, FC_EMBOLDEN, FcTrue);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    // cairo holds its own reference to the pattern, so the pattern can be destroyed here.
    FcPatternDestroy(pattern);
    faces_.emplace(key, face);
    return face;
  }

 private:
  FontCatalog& fonts_;
  std::map<std::tuple<std::string, int, bool>, cairo_font_face_t*> faces_;
};

void DrawText(cairo_t* cr, const PageText& t, FaceCache& faces) {
  cairo_save(cr);
  const Rect& b = t.box;
  // Points to page units: 9 points gives 9 * 1000 / 72 = 125.
  const double em = t.font.points * 1000.0 / 72.0;
  // Only a box with area gets a background and a clip. Text read back without a rectangle has a
  // zero-wide box, so it is drawn unclipped and without a background.
  if (b.right > b.left && b.bottom > b.top) {
    if (t.background != kNoColour) {
      SetColour(cr, t.background);
      cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
      cairo_fill(cr);
    }
    // The text is clipped to its box; a little slack keeps the ink of a
    // slanted last glyph.
    const double slack = em / 10;
    cairo_rectangle(cr, b.left - slack, b.top, b.right - b.left + 2 * slack, b.bottom - b.top);
    cairo_clip(cr);
  }
  if (cairo_font_face_t* face = faces.Face(t.font)) {
    cairo_set_font_face(cr, face);
  } else {
    cairo_select_font_face(cr, "sans-serif", IsItalic(t.font.style) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           IsBold(t.font.style) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_set_font_size(cr, em);
  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted metrics keep glyph advances proportional to the size, so a text takes the same width
  // at every resolution and in the PDF.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  SetColour(cr, t.colour);
  // The model's y is the top of the text but cairo draws at the baseline, so the ascent is added.
  cairo_move_to(cr, t.x, t.y + extents.ascent);
  // cairo_show_text takes UTF-8.
  const std::string utf8 = Cp1252ToUtf8(t.text);
  cairo_show_text(cr, utf8.c_str());
  // Restoring drops the clip, font and colour set for this text.
  cairo_restore(cr);
}

// Pen width in page units, at least one device pixel so that hairlines show.
double PenWidth(cairo_t* cr, int width) {
  // One device unit converted to page units. At 100 dpi a pixel is 10 page units, so width 0 draws
  // 10 wide; in the PDF the device unit is a point, about 13.9 page units.
  double dx = 1, dy = 0;
  cairo_device_to_user_distance(cr, &dx, &dy);
  return std::max<double>(width, std::abs(dx));
}

void DrawLine(cairo_t* cr, const PageLine& l) {
  cairo_save(cr);
  SetColour(cr, l.colour);
  cairo_set_line_width(cr, PenWidth(cr, l.width));
  // Butt caps end the stroke exactly at the endpoints.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, l.x1, l.y1);
  cairo_line_to(cr, l.x2, l.y2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void DrawBox(cairo_t* cr, const PageBox& b) {
  cairo_save(cr);
  cairo_rectangle(cr, b.box.left, b.box.top, b.box.right - b.box.left, b.box.bottom - b.box.top);
  if (b.fill != kNoColour) {
    SetColour(cr, b.fill);
    // The path is kept for the border stroke; filling first means the border is painted over the
    // fill.
    cairo_fill_preserve(cr);
  }
  if (b.border_colour != kNoColour) {
    SetColour(cr, b.border_colour);
    cairo_set_line_width(cr, PenWidth(cr, b.border_width));
    cairo_stroke(cr);
  }
  // Clears the path left over when the box is only filled or has neither fill nor border.
  cairo_new_path(cr);
  cairo_restore(cr);
}

// Draws a page in page units; the caller has scaled `cr` to them.
void DrawPage(cairo_t* cr, const PageModel& page, FontCatalog& fonts) {
  // One cache per page, so faces are made again for each page.
  FaceCache faces(fonts);
  for (const PageItem& item : page.items) {
    if (auto* t = std::get_if<PageText>(&item.shape)) {
      DrawText(cr, *t, faces);
    } else if (auto* l = std::get_if<PageLine>(&item.shape)) {
      DrawLine(cr, *l);
    } else {
      DrawBox(cr, std::get<PageBox>(item.shape));
    }
  }
}

int Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return kRenderFailed;
}

}  // namespace

int WritePagePng(const PageModel& page, FontCatalog& fonts, const std::string& path, int dpi, std::string* error) {
  // For example, 96 dpi turns an 8500 by 11000 page into 816 by 1056 pixels. The division
  // truncates, and neither side goes below 1.
  if (dpi <= 0 || dpi > 1200) return Fail(error, "resolution out of range");
  const int w = std::max(1, page.width * dpi / 1000);
  const int h = std::max(1, page.height * dpi / 1000);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  // The white paper is painted in device space, before the scale to page units.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, dpi / 1000.0, dpi / 1000.0);
  DrawPage(cr, page, fonts);
  // The status is read before cr is destroyed; if drawing failed, the PNG is not written.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return Fail(error, "cannot write " + path + ": " + cairo_status_to_string(status));
  return kRenderOk;
}

// The document's bytes go through our own writer, so that a failed write
// is known with the system's reason (a full disk) and ends the document.
struct PdfDocument::Impl {
  cairo_surface_t* surface = nullptr;
  std::string path;
  int fd = -1;
  int write_errno = 0;  // the first failed write's errno

  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    Impl* self = static_cast<Impl*>(closure);
    // Once a write has failed, every later call fails at once, so write_errno keeps the first
    // errno.
    if (self->write_errno != 0) return CAIRO_STATUS_WRITE_ERROR;
    // write may take only part of the buffer; the loop writes the rest.
    while (length > 0) {
      const ssize_t n = ::write(self->fd, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        self->write_errno = errno;
        return CAIRO_STATUS_WRITE_ERROR;
      }
      data += n;
      length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
  }
  // Why the document failed: the system's reason when a write failed.
  std::string Why(cairo_status_t status) const {
    return write_errno != 0 ? std::strerror(write_errno) : cairo_status_to_string(status);
  }
  void CloseFile() {
    // A close failure is recorded only when no write had failed. fd goes to -1, so a second call
    // does nothing.
    if (fd >= 0 && ::close(fd) != 0 && write_errno == 0) write_errno = errno;
    fd = -1;
  }
};

PdfDocument::PdfDocument() : impl_(std::make_unique<Impl>()) {}

PdfDocument::~PdfDocument() {
  // The surface goes before the file, since destroying a surface that was never finished can still
  // write through Write.
  if (impl_->surface) cairo_surface_destroy(impl_->surface);
  impl_->CloseFile();
}

int PdfDocument::Open(const std::string& path, std::string* error) {
  if (impl_->surface) return Fail(error, "a document is already open");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(error, "cannot create " + path + ": " + std::strerror(errno));
  impl_->fd = fd;
  // Reset so that an error from a previous document does not carry over.
  impl_->write_errno = 0;
  // The first size is Letter in points; AddPage sets each page's own size.
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(&Impl::Write, impl_.get(), kPaperWidth * 72.0 / 1000,
                                                           kPaperHeight * 72.0 / 1000);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    std::string why = impl_->Why(cairo_surface_status(s));
    cairo_surface_destroy(s);
    impl_->CloseFile();
    return Fail(error, "cannot create " + path + ": " + why);
  }
  impl_->surface = s;
  impl_->path = path;
  pages_ = 0;
  return kRenderOk;
}

int PdfDocument::AddPage(const PageModel& page, FontCatalog& fonts) {
  if (!impl_->surface) return kRenderFailed;
  // The size must be set before drawing on the page; 8500 page units is 612 points.
  cairo_pdf_surface_set_size(impl_->surface, page.width * 72.0 / 1000, page.height * 72.0 / 1000);
  cairo_t* cr = cairo_create(impl_->surface);
  // Page units to points, 72 per 1000.
  cairo_scale(cr, 72.0 / 1000, 72.0 / 1000);
  DrawPage(cr, page, fonts);
  cairo_show_page(cr);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // No reason is given here; a failed write is reported by Close.
  if (status != CAIRO_STATUS_SUCCESS) return kRenderFailed;
  ++pages_;
  return kRenderOk;
}

int PdfDocument::Close(std::string* error) {
  if (!impl_->surface) return Fail(error, "no document is open");
  // Finishing flushes the rest of the document through Write. write_errno is checked as well as
  // the status, since closing the file can fail after the status is read.
  cairo_surface_finish(impl_->surface);
  const cairo_status_t status = cairo_surface_status(impl_->surface);
  cairo_surface_destroy(impl_->surface);
  impl_->surface = nullptr;
  impl_->CloseFile();
  if (status != CAIRO_STATUS_SUCCESS || impl_->write_errno != 0) {
    return Fail(error, "cannot write " + impl_->path + ": " + impl_->Why(status));
  }
  return kRenderOk;
}

int WritePreviewPngs(const PageList& metafiles, FontCatalog& fonts, const std::string& directory, int dpi,
                     std::vector<std::string>* written, std::string* error) {
  for (size_t i = 0; i < metafiles.size(); ++i) {
    PageModel page;
    // Set before the read, because the reader keeps the caller's number.
    page.number = static_cast<int>(i + 1);
    // The first bad page ends the run. PNGs already written stay on disk and stay in `written`,
    // which is appended to and never cleared.
    if (ReadPageMetafileFile(metafiles.Name(i), &page, error) != kMetafileOk) return kRenderBadPage;
    char name[32];
    // PNG names follow the position in the list: the third metafile gives PAGE00003.PNG in
    // `directory`, whatever its own name.
    std::snprintf(name, sizeof name, "/PAGE%05zu.PNG", i + 1);
    const std::string path = directory + name;
    if (int r = WritePagePng(page, fonts, path, dpi, error); r != kRenderOk) return r;
    if (written) written->push_back(path);
  }
  return kRenderOk;
}

namespace {

// No half document is left behind; but only a regular file is removed (a
// device or a pipe the document was streamed to stays).
void RemoveHalfDocument(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is left in place as well.
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace

int WritePdf(const PageList& metafiles, FontCatalog& fonts, const std::string& path, std::string* error) {
  // A PDF cannot hold no page (it would print one blank sheet).
  if (metafiles.empty()) {
    // Checked before Open, so no file is created for an empty report.
    if (error) *error = "the report has no pages";
    return kRenderNoPages;
  }
  PdfDocument pdf;
  if (int r = pdf.Open(path, error); r != kRenderOk) return r;
  for (size_t i = 0; i < metafiles.size(); ++i) {
    PageModel page;
    page.number = static_cast<int>(i + 1);
    if (ReadPageMetafileFile(metafiles.Name(i), &page, error) != kMetafileOk) {
      // Closed without `error`, so the reader's message stays in it.
      pdf.Close();
      RemoveHalfDocument(path);
      return kRenderBadPage;
    }
    if (pdf.AddPage(page, fonts) != kRenderOk) {
      // A failed write shows here first; Close names the path and the reason.
      std::string why;
      // When the close fails, its reason names the write error; when it succeeds, the page itself
      // could not be drawn.
      const bool closed = pdf.Close(&why) == kRenderOk;
      RemoveHalfDocument(path);
      if (!closed) return Fail(error, why + " (at page " + std::to_string(i + 1) + ")");
      return Fail(error, "cannot draw page " + std::to_string(i + 1) + " into " + path);
    }
  }
  if (const int r = pdf.Close(error); r != kRenderOk) {
    RemoveHalfDocument(path);
    return r;
  }
  return kRenderOk;
}

int WritePreviewPngs(const std::vector<std::string>& metafiles, FontCatalog& fonts, const std::string& directory,
                     int dpi, std::vector<std::string>* written, std::string* error) {
  // The PageNameList refers to `metafiles`, which outlives the call.
  return WritePreviewPngs(PageNameList(metafiles), fonts, directory, dpi, written, error);
}

int WritePdf(const std::vector<std::string>& metafiles, FontCatalog& fonts, const std::string& path,
             std::string* error) {
  return WritePdf(PageNameList(metafiles), fonts, path, error);
}

}  // namespace platform::print
