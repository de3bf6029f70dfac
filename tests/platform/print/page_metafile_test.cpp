// A page written as a placeable WMF: header, marker records around every
// control, and the drawing read back unchanged.
#include "platform/print/page_metafile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/print/page_metafile_reader.h"
#include "platform/print/wmf_writer.h"

namespace platform::print {
namespace {

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16); }

PageModel SamplePage() {
  PageModel page;
  page.number = 1;
  PageText transparent;
  transparent.box = Rect{1055, 2109, 2400, 2260};
  transparent.x = 1055;
  transparent.y = 2109;
  transparent.text = "Smith & Sons";
  transparent.font = FontSpec{"Verdana", 9, FontStyle::kBold};
  transparent.colour = 0x123456;
  page.items.push_back({8, transparent});
  PageText opaque;
  opaque.box = Rect{4391, 9100, 4500, 9240};
  opaque.x = 4391;
  opaque.y = 9100;
  opaque.text = "12";
  opaque.font = FontSpec{"Courier New", 8, FontStyle::kItalic};
  opaque.background = 0xFFFFFF;
  page.items.push_back({20, opaque});
  page.items.push_back({5, PageLine{1000, 2036, 7500, 2036, 80, 0x0000FF}});
  page.items.push_back({49, PageBox{Rect{1083, 2010, 3083, 2218}, 16, 0, 0xFFFFFF}});
  page.items.push_back({50, PageBox{Rect{10, 20, 30, 40}, 0, kNoColour, kNoColour}});
  return page;
}

struct Marker {
  uint16_t command;
  std::string name;  // object type, section name or text
};

// Markers and drawing calls in file order: "begin STRING", "text ...",
// "ExtTextOut", "end STRING", "LineTo", ...
std::vector<std::string> Walk(const std::vector<uint8_t>& b) {
  std::vector<std::string> out;
  size_t pos = 40;
  while (pos + 6 <= b.size()) {
    const uint32_t words = U32(b, pos);
    const uint16_t fn = U16(b, pos + 4);
    if (fn == kMetaEof) break;
    if (fn == kMetaEscape && U16(b, pos + 10) == kMarkerSignature) {
      const uint16_t cmd = U16(b, pos + 12);
      const char* name = reinterpret_cast<const char*>(&b[pos + 14]);
      if (cmd == kMarkerBeginObject) out.push_back(std::string("begin ") + name);
      if (cmd == kMarkerEndObject) out.push_back(std::string("end ") + name);
      if (cmd == kMarkerSectionStart) out.push_back(std::string("section ") + name);
      if (cmd == kMarkerSectionEnd) out.push_back(std::string("/section ") + name);
      if (cmd == kMarkerCountedText) {
        out.push_back("text " + std::string(reinterpret_cast<const char*>(&b[pos + 38]), U16(b, pos + 34)));
      }
    } else if (fn == kMetaExtTextOut) {
      out.push_back("ExtTextOut");
    } else if (fn == kMetaLineTo) {
      out.push_back("LineTo");
    } else if (fn == kMetaRectangle) {
      out.push_back("Rectangle");
    }
    pos += words * 2;
  }
  return out;
}

TEST(PageMetafileTest, PlaceableHeaderWithChecksum) {
  const std::vector<uint8_t> b = PageToMetafile(SamplePage());
  ASSERT_GT(b.size(), 40u);
  EXPECT_EQ(U32(b, 0), 0x9AC6CDD7u);
  EXPECT_EQ(U16(b, 6), 0);  // bounding box: the whole letter page
  EXPECT_EQ(U16(b, 8), 0);
  EXPECT_EQ(U16(b, 10), 8500);
  EXPECT_EQ(U16(b, 12), 11000);
  EXPECT_EQ(U16(b, 14), 1000);  // units per inch: page units pass unchanged
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= U16(b, i);
  EXPECT_EQ(U16(b, 20), sum);
  EXPECT_EQ(U16(b, 22), 1);  // standard header follows: disk metafile, 9 words
  EXPECT_EQ(U16(b, 24), 9);
}

TEST(PageMetafileTest, EveryControlIsBracketedByMarkers) {
  const std::vector<std::string> expected = {
      "begin STRING", "text Smith & Sons", "ExtTextOut", "end STRING",
      "begin STRING", "text 12",           "ExtTextOut", "end STRING",
      "begin LINE",   "LineTo",            "end LINE",
      "begin BOX",    "Rectangle",         "end BOX",
      "begin BOX",    "Rectangle",         "end BOX"};
  EXPECT_EQ(Walk(PageToMetafile(SamplePage())), expected);
}

TEST(PageMetafileTest, SectionsAroundBandsWhenAsked) {
  PageModel page = SamplePage();
  page.sections = {{"?DETAIL", 0, 2}, {"CustomerTotalsHeading", 2, 5}};
  const std::vector<std::string> walked = Walk(PageToMetafile(page));
  ASSERT_GE(walked.size(), 3u);
  EXPECT_EQ(walked.front(), "section ?DETAIL");
  EXPECT_EQ(walked[9], "/section ?DETAIL");
  EXPECT_EQ(walked[10], "section CustomerT");  // nine characters are kept
  EXPECT_EQ(walked.back(), "/section CustomerT");
}

TEST(PageMetafileTest, ReadsBackWhatWasDrawn) {
  const PageModel page = SamplePage();
  PageModel back;
  std::string error;
  ASSERT_EQ(ReadPageMetafile(PageToMetafile(page), &back, &error), kMetafileOk) << error;
  EXPECT_EQ(back.width, 8500);
  EXPECT_EQ(back.height, 11000);
  ASSERT_EQ(back.items.size(), page.items.size());
  for (size_t i = 0; i < page.items.size(); ++i) {
    EXPECT_EQ(back.items[i].shape, page.items[i].shape) << "item " << i;
  }
}

TEST(PageMetafileTest, ColoursAreStoredAsColorRef) {
  EXPECT_EQ(ToColorRef(0x123456), 0x563412u);
  EXPECT_EQ(FromColorRef(0x563412), 0x123456);
}

TEST(PageMetafileTest, OtherResolutionsAreScaled) {
  WmfWriter w(WmfRect{0, 0, 4250, 5500}, 500);
  w.SetWindowOrg(100, 0);
  w.CreatePen(0, 5, 0);
  w.MoveTo(100, 10);
  w.LineTo(200, 10);
  PageModel back;
  ASSERT_EQ(ReadPageMetafile(w.Finish(), &back), kMetafileOk);
  EXPECT_EQ(back.width, 8500);
  ASSERT_EQ(back.items.size(), 1u);
  EXPECT_EQ(std::get<PageLine>(back.items[0].shape), (PageLine{0, 20, 200, 20, 10, 0}));
}

TEST(PageMetafileTest, DamagedFilesAreRefusedNotRead) {
  const std::vector<uint8_t> good = PageToMetafile(SamplePage());
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back({});
  bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 30));  // headers cut
  std::vector<uint8_t> key = good;
  key[0] ^= 0xFF;
  bad.push_back(key);
  std::vector<uint8_t> zero = good;
  zero[40] = zero[41] = zero[42] = zero[43] = 0;  // first record of size 0
  bad.push_back(zero);
  std::vector<uint8_t> huge = good;
  huge[42] = 0xFF;  // first record longer than the file
  bad.push_back(huge);
  for (size_t i = 0; i < bad.size(); ++i) {
    PageModel page;
    std::string error;
    EXPECT_EQ(ReadPageMetafile(bad[i], &page, &error), kMetafileInvalid) << i;
    EXPECT_FALSE(error.empty()) << i;
  }
  // Every truncation point either reads or is refused; none reads past the end.
  for (size_t n = 40; n < good.size(); n += 7) {
    PageModel page;
    ReadPageMetafile(std::vector<uint8_t>(good.begin(), good.begin() + n), &page);
  }
}

}  // namespace
}  // namespace platform::print

namespace platform::print {
namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> out;
  if (f == nullptr) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

// A page whose records do not fit the writer's stack buffer: a long text
// and many objects.
PageModel LongPage() {
  PageModel page = SamplePage();
  page.number = 2;
  PageText long_text = std::get<PageText>(page.items[0].shape);
  long_text.text.assign(700, 'W');
  long_text.text += "\xE9\x80";  // bytes of the upper half stay as they are
  page.items.push_back({60, long_text});
  for (int i = 0; i < 300; ++i) page.items.push_back({61, PageLine{0, i, 100, i, 5, i}});
  return page;
}

// Texts of odd length: their records end in a pad byte, which must be 0
// whatever the buffer held before.
PageModel OddTextPage() {
  PageModel page = SamplePage();
  page.number = 3;
  for (const char* text : {"Ann", "Jones & Co.", "7"}) {
    PageText t = std::get<PageText>(page.items[0].shape);
    t.text = text;
    page.items.push_back({62, t});
  }
  return page;
}

// Pages written one after another through the same buffer come out as the
// bytes of each page alone: nothing of a longer page before is left over.
TEST(PageMetafileTest, PagesWrittenThroughOneBufferAreEachPageAlone) {
  const std::string dir = ::testing::TempDir() + "/metafile-buffer-" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::vector<PageModel> pages = {SamplePage(), LongPage(), SamplePage(), LongPage(), OddTextPage()};
  std::vector<uint8_t> scratch;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string path = dir + "/P" + std::to_string(i) + ".WMF";
    ASSERT_EQ(WritePageMetafile(pages[i], path, &scratch), 0);
    const std::vector<uint8_t> alone = PageToMetafile(pages[i]);
    EXPECT_EQ(FileBytes(path), alone) << "page " << i;
    PageModel back;
    ASSERT_EQ(ReadPageMetafile(alone, &back), kMetafileOk);
    ASSERT_EQ(back.items.size(), pages[i].items.size());
    for (size_t k = 0; k < back.items.size(); ++k) EXPECT_EQ(back.items[k].shape, pages[i].items[k].shape);
    std::remove(path.c_str());
  }
  ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace platform::print
