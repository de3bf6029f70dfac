// The ink measure the browser screenshot test relies on: it must score a
// page against itself fully, forgive a small offset and a pixel of blur,
// and score different or misplaced ink low. Synthetic pages, drawn with
// cairo and read back through PNG as the real renderings are.
#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/output/devtools_pipe.h"
#include "tests/output/html_test_support.h"
#include "tests/output/ink_compare.h"

namespace output {
namespace {

using testing::CompareInk;
using testing::GrayImage;

// Draws on a white 400x300 page and returns it decoded from its PNG.
GrayImage Page(const std::function<void(cairo_t*)>& draw) {
  testing::TempDir dir;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  draw(cr);
  cairo_destroy(cr);
  const std::string path = dir / "page.png";
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return testing::GrayFromPngFile(path);
}

// Ten rows of blocks like lines of text; `dx`, `dy` move them all, `row_gap`
// changes the layout.
void Rows(cairo_t* cr, double dx, double dy, int row_gap = 25) {
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 4; ++c) cairo_rectangle(cr, 20 + c * 95 + dx, 20 + r * row_gap + dy, 70, 8);
  cairo_fill(cr);
}

TEST(InkCompare, ScoresSamePageHighAndOtherPagesLow) {
  const GrayImage reference = Page([](cairo_t* cr) { Rows(cr, 0, 0); });
  ASSERT_EQ(reference.width, 400);
  ASSERT_EQ(reference.height, 300);
  struct Case {
    const char* what;
    std::function<void(cairo_t*)> draw;
    double min_iou;
    double max_iou;
  };
  const Case cases[] = {
      {"the same page", [](cairo_t* cr) { Rows(cr, 0, 0); }, 0.999, 1.0},
      {"moved by 3 px", [](cairo_t* cr) { Rows(cr, 3, -2); }, 0.999, 1.0},
      {"half a pixel off (anti-aliased)", [](cairo_t* cr) { Rows(cr, 0.5, 0.5); }, 0.85, 1.0},
      {"moved by 10 px, beyond the search", [](cairo_t* cr) { Rows(cr, 0, 10); }, 0.0, 0.5},
      {"other rows", [](cairo_t* cr) { Rows(cr, 0, 0, 15); }, 0.0, 0.5},
      {"blank", [](cairo_t*) {}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const testing::InkMatch m = CompareInk(reference, Page(c.draw), 2, 4);
    EXPECT_GE(m.iou, c.min_iou) << c.what;
    EXPECT_LE(m.iou, c.max_iou) << c.what;
  }
  const testing::InkMatch moved = CompareInk(reference, Page([](cairo_t* cr) { Rows(cr, 3, -2); }), 2, 4);
  EXPECT_EQ(moved.shift_x, 3);
  EXPECT_EQ(moved.shift_y, -2);
  EXPECT_EQ(moved.ink_a, 10 * 4 * 70 * 8);
}

TEST(InkCompare, RefusesWhatCannotBeDecodedOrCompared) {
  const GrayImage page = Page([](cairo_t* cr) { Rows(cr, 0, 0); });
  GrayImage other_size = page;
  other_size.width = 200;  // same pixel count, other shape
  other_size.height = 600;
  EXPECT_EQ(CompareInk(page, other_size, 2, 4).iou, 0.0);
  EXPECT_TRUE(testing::GrayFromPng({0x89, 'P', 'N', 'G', 1, 2, 3}).empty());
  EXPECT_TRUE(testing::DecodeBase64("not base64!").empty());
  EXPECT_EQ(testing::JsonStringField(R"({"id":3,"result":{"data":"a\/b\"c"}})", "data"), "a/b\"c");
  EXPECT_EQ(testing::JsonStringField(R"({"id":3,"result":{}})", "data"), "");
  EXPECT_EQ(testing::DecodeBase64("iVBORw0KGgo="), (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10}));
}

}  // namespace
}  // namespace output
