/*
 * Decodes PNG images through cairo into row-major grayscale and scores two same-size images by how
 * much their dilated ink overlaps. GrayFromPng and GrayFromPngFile both hand a cairo surface to
 * FromSurface, which lays each pixel over white paper and reduces it to luminance. CompareInk
 * builds one ink mask per image with DilatedInk, then tries every translation of a against b
 * within max_shift. It keeps the highest intersection over union, together with the shift where it
 * was found and both undilated ink counts.
 */
#include "tests/output/ink_compare.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace output::testing {

namespace {

// A gray value strictly below this is ink, so 128 itself counts as paper.
constexpr uint8_t kInkBelow = 128;

// Read cursor over an in-memory PNG for cairo's stream callback; `at` counts the bytes already
// handed out.
struct PngBytes {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* in = static_cast<PngBytes*>(closure);
  // Testing the remaining bytes, rather than at + length, cannot overflow because `at` never
  // passes size. A request longer than what is left fails the decode instead of returning a
  // partial buffer.
  if (in->bytes->size() - in->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, in->bytes->data() + in->at, length);
  in->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Takes ownership of the surface and destroys it on both paths; a surface in an error state yields
// an empty 0x0 image.
GrayImage FromSurface(cairo_surface_t* surface) {
  GrayImage image;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return image;
  }
  // Flushing first makes pending drawing visible in the raw data read below.
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  image.width = cairo_image_surface_get_width(surface);
  image.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint32_t p;
      // Each pixel is read as one native-endian 32-bit word, and rows are stepped by stride rather
      // than width * 4 because rows may be padded.
      std::memcpy(&p, data + static_cast<size_t>(y) * stride + x * 4, 4);
      // Premultiplied ARGB: over white paper, a channel is c + (255 - alpha).
      const uint32_t alpha = format == CAIRO_FORMAT_ARGB32 ? p >> 24 : 255;
      // Worked example: half-transparent black has every channel 0 and alpha 128, giving 0 + 255 -
      // 128 = 127. In formats without alpha, 255 - 255 adds nothing.
      const uint32_t r = ((p >> 16) & 0xFF) + 255 - alpha;
      const uint32_t g = ((p >> 8) & 0xFF) + 255 - alpha;
      const uint32_t b = (p & 0xFF) + 255 - alpha;
      // The luma weights are kept in integer thousandths. Opaque pure red (r = 255, g = b = 0)
      // gives 299 * 255 / 1000 = 76, which is ink.
      image.pixels[static_cast<size_t>(y) * image.width + x] =
          static_cast<uint8_t>(std::min<uint32_t>(255, (299 * r + 587 * g + 114 * b) / 1000));
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

// Ink pixels of `image` grown by a square of radius `r`.
std::vector<uint8_t> DilatedInk(const GrayImage& image, int r, long* ink) {
  const int w = image.width, h = image.height;
  // Dilation runs in two passes: ink is spread sideways into `rows`, then `rows` is spread
  // downwards into `out`. This gives a (2r+1)-pixel square per ink pixel at about 2r+1 writes per
  // pixel per pass, instead of (2r+1)^2. With r = 2, a lone ink pixel at (10,10) covers x 8..12
  // and y 8..12, which is 25 pixels. `*ink` counts ink before dilation.
  std::vector<uint8_t> rows(image.pixels.size(), 0), out(image.pixels.size(), 0);
  *ink = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (image.pixels[static_cast<size_t>(y) * w + x] >= kInkBelow) continue;
      ++*ink;
      // The range is clamped to the image edges. With r = 0 the mask equals the ink; a negative r
      // leaves the range empty.
      for (int dx = std::max(0, x - r); dx <= std::min(w - 1, x + r); ++dx)
        rows[static_cast<size_t>(y) * w + dx] = 1;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!rows[static_cast<size_t>(y) * w + x]) continue;
      for (int dy = std::max(0, y - r); dy <= std::min(h - 1, y + r); ++dy)
        out[static_cast<size_t>(dy) * w + x] = 1;
    }
  }
  return out;
}

}  // namespace

GrayImage GrayFromPng(const std::vector<uint8_t>& png) {
  PngBytes in{&png};
  return FromSurface(cairo_image_surface_create_from_png_stream(ReadPng, &in));
}

GrayImage GrayFromPngFile(const std::string& path) {
  return FromSurface(cairo_image_surface_create_from_png(path.c_str()));
}

InkMatch CompareInk(const GrayImage& a, const GrayImage& b, int dilate, int max_shift) {
  InkMatch best;
  // Mismatched sizes or an empty `a` return all zeros, including both ink counts.
  if (a.empty() || a.width != b.width || a.height != b.height) return best;
  const int w = a.width, h = a.height;
  const std::vector<uint8_t> ma = DilatedInk(a, dilate, &best.ink_a);
  const std::vector<uint8_t> mb = DilatedInk(b, dilate, &best.ink_b);
  // The masks are sparse: walk a's ink once per shift instead of the page.
  std::vector<int> ink_a;
  long count_b = 0;
  // Keeps only the flat indices of a's set pixels, so each shift costs one pass over a's ink. b's
  // mask is only counted, because it is read by index.
  for (size_t i = 0; i < ma.size(); ++i) {
    if (ma[i]) ink_a.push_back(static_cast<int>(i));
    count_b += mb[i];
  }
  const long count_a = static_cast<long>(ink_a.size());
  // With no ink on either side there is no union, so the score stays 0 rather than 1.
  if (count_a + count_b == 0) return best;
  // Scans (2 * max_shift + 1)^2 translations; max_shift = 4 gives 81.
  for (int sy = -max_shift; sy <= max_shift; ++sy) {
    for (int sx = -max_shift; sx <= max_shift; ++sx) {
      long both = 0;
      for (int i : ink_a) {
        // Maps a's pixel to its shifted position in b. Positions that land off the page add
        // nothing to the overlap.
        const int x = i % w + sx, y = i / w + sy;
        if (x >= 0 && x < w && y >= 0 && y < h) both += mb[static_cast<size_t>(y) * w + x];
      }
      // Ink of b shifted off the page counts as unmatched: union = a + b - both.
      const double iou = static_cast<double>(both) / static_cast<double>(count_a + count_b - both);
      // Strict comparison keeps the first best shift in scan order (sy, then sx, both from
      // -max_shift). A zero score leaves the shift at 0,0.
      if (iou > best.iou) {
        best.iou = iou;
        best.shift_x = sx;
        best.shift_y = sy;
      }
    }
  }
  return best;
}

}  // namespace output::testing
