// Draws pages with cairo: one page to a PNG (the preview), pages to one PDF
// (printing). Fonts are the ones the layout measured with, so texts land
// where the engine placed them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/print/font_catalog.h"
#include "platform/print/page_list.h"
#include "platform/print/page_model.h"

namespace platform::print {

inline constexpr int kRenderOk = 0;
inline constexpr int kRenderFailed = 1;     // cairo could not draw or write the file
inline constexpr int kRenderBadPage = 2;    // a page metafile could not be read
inline constexpr int kRenderNoPages = 3;    // nothing to draw: no file is written

// Preview settings the report procedure hands to the previewer.
struct PreviewSettings {
  bool allow_zoom = true;
  int x = 10;  // window position and size, in window units
  int y = 10;
  int width = 200;
  int height = 315;
  int dpi = 96;  // resolution of the preview images (zoom 100%)
};

// Writes one page as a PNG at `dpi` dots per inch.
int WritePagePng(const PageModel& page, FontCatalog& fonts, const std::string& path, int dpi,
                 std::string* error = nullptr);

// A PDF written page by page, so a long report never sits in memory whole.
class PdfDocument {
 public:
  PdfDocument();
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  int Open(const std::string& path, std::string* error = nullptr);
  int AddPage(const PageModel& page, FontCatalog& fonts);
  // Completes the file; result kRenderFailed if anything went wrong.
  int Close(std::string* error = nullptr);
  int pages() const { return pages_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int pages_ = 0;
};

// Pages read back from their metafiles, one at a time.
// PNGs are named PAGE00001.PNG... in `directory`, their paths returned in `written`.
int WritePreviewPngs(const PageList& metafiles, FontCatalog& fonts, const std::string& directory, int dpi,
                     std::vector<std::string>* written, std::string* error = nullptr);
int WritePdf(const PageList& metafiles, FontCatalog& fonts, const std::string& path, std::string* error = nullptr);
// The same over a list of names.
int WritePreviewPngs(const std::vector<std::string>& metafiles, FontCatalog& fonts, const std::string& directory,
                     int dpi, std::vector<std::string>* written, std::string* error = nullptr);
int WritePdf(const std::vector<std::string>& metafiles, FontCatalog& fonts, const std::string& path,
             std::string* error = nullptr);

}  // namespace platform::print
