// Compares two renderings of a page by their ink: both are reduced to
// grayscale, pixels darker than mid-gray are ink, and the ink masks are
// compared after a small dilation as intersection over union. Renderers
// differ in anti-aliasing and glyph hinting by a pixel or so, which the
// dilation absorbs; text in the wrong place, missing or different text does
// not overlap and lowers the score.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace output::testing {

struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row-major, 0 black .. 255 white
  bool empty() const { return pixels.empty(); }
};

// Decodes a PNG (from memory or a file) with cairo; transparent pixels count
// as white paper. Empty on a decoding error.
GrayImage GrayFromPng(const std::vector<uint8_t>& png);
GrayImage GrayFromPngFile(const std::string& path);

struct InkMatch {
  double iou = 0;    // intersection over union of the dilated masks, 0..1
  int shift_x = 0;   // offset of b against a where the best match was found
  int shift_y = 0;
  long ink_a = 0;    // ink pixels before dilation
  long ink_b = 0;
};

// Best match over translations of up to `max_shift` pixels (a page framed
// with a margin is the same page), masks dilated by `dilate` pixels. The
// images must have the same size (else iou stays 0).
InkMatch CompareInk(const GrayImage& a, const GrayImage& b, int dilate, int max_shift);

}  // namespace output::testing
