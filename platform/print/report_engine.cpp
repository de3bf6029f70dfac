/*
 * Lays detail bands out onto pages and hands each finished page to the sink. PrintBand renders a
 * band and places it if it fits the detail area's remaining height; otherwise it moves tied bands
 * to a new page with it, starts a new page for a TOGETHER band, or splits the band through
 * PlaceSplit and FindCut. current_ keeps the placed bands with items relative to their own top,
 * and FinishPage stacks them from layout_.y, adds the footer and writes the page. Open must
 * precede PrintBand, and Close writes the last page; a sink failure is latched in error_ and
 * returned by later calls.
 */
#include "platform/print/report_engine.h"

#include <algorithm>

namespace platform::print {

ReportEngine::ReportEngine(const ReportLayout& layout, FontCatalog& fonts, ReportBinding& binding, PageSink& sink)
    : layout_(layout), fonts_(fonts), binding_(binding), sink_(sink) {}

int ReportEngine::Open() {
  // Opening again completes the report in hand first: no page is dropped.
  if (open_) Close();
  open_ = true;
  // The mode is fixed per report: SetPrintMode after Open takes effect at the next Open.
  sections_ = print_mode_ == kPrintModeSections;
  error_ = kPrintOk;
  sink_result_ = 0;
  page_started_ = false;
  current_.clear();
  used_ = 0;
  pages_written_ = 0;
  return kPrintOk;
}

int ReportEngine::SetPageNumbering(int control_number) {
  const BandLayout* band = nullptr;
  const ControlLayout* c = layout_.FindControl(control_number, &band);
  // Only a string control can carry the number; the band found is not inspected, so a string
  // control of any band is accepted.
  if (!c || c->kind != ControlKind::kString) return kPrintNoSuchControl;
  page_number_control_ = control_number;
  return kPrintOk;
}

int ReportEngine::SetPageNumbering(const std::string& control_name) {
  const ControlLayout* c = layout_.FindControl(control_name);
  return c ? SetPageNumbering(c->number) : kPrintNoSuchControl;
}

BandContext ReportEngine::Context(const BandLayout& band) {
  BandContext ctx;
  ctx.layout = &layout_;
  ctx.fonts = &fonts_;
  ctx.binding = &binding_;
  // pages_written_ counts finished pages only, so this is the page being filled: after two pages
  // are written, bands render page 3.
  ctx.page_number = pages_written_ + 1;
  ctx.page_number_control = page_number_control_;
  // Bands are the layout's own (found in it), so their position indexes
  // the font table; the layout does not change while it is printed.
  const size_t index = static_cast<size_t>(&band - layout_.bands.data());
  // Only bands stored in layout_.bands get cached fonts; for any other band control_fonts stays
  // unset.
  if (index < layout_.bands.size()) {
    // The cache is sized on first use and rebuilt if the band count differs.
    if (band_fonts_.size() != layout_.bands.size()) {
      band_fonts_.assign(layout_.bands.size(), {});
      band_fonts_ready_.assign(layout_.bands.size(), false);
    }
    if (!band_fonts_ready_[index]) {
      band_fonts_[index] = ControlFonts(band, layout_, fonts_);
      band_fonts_ready_[index] = true;
    }
    ctx.control_fonts = &band_fonts_[index];
  }
  return ctx;
}

void ReportEngine::AddFixedBand(const BandLayout* band, PageModel* page) {
  if (!band) return;
  const size_t first = page->items.size();
  for (PageItem& item : RenderBand(*band, Context(*band))) {
    OffsetItem(&item, band->x, band->y);
    page->items.push_back(std::move(item));
  }
  // The section covers the half-open item range [first, end) this band added.
  if (sections_) page->sections.push_back(PageSection{band->name, first, page->items.size()});
}

void ReportEngine::StartPage() {
  // The page's lists keep their room from page to page.
  page_.items.clear();
  page_.detail_bands.clear();
  page_.sections.clear();
  page_.number = pages_written_ + 1;
  page_.width = kPaperWidth;
  page_.height = kPaperHeight;
  if (layout_.landscape) std::swap(page_.width, page_.height);
  // Form then header: their items come first in page_.items, ahead of the details and footer.
  AddFixedBand(layout_.FirstOfKind(BandKind::kForm), &page_);
  AddFixedBand(layout_.FirstOfKind(BandKind::kHeader), &page_);
  current_.clear();
  used_ = 0;
  page_started_ = true;
}

int ReportEngine::FinishPage() {
  PageModel& page = page_;
  size_t count = page.items.size();
  for (const Placed& p : current_) count += p.items.size();
  // Reserving once for the details plus a few footer items keeps the moves below from reallocating
  // repeatedly.
  page.items.reserve(count + 8);  // and the footer's few
  page.detail_bands.reserve(current_.size());
  if (sections_) page.sections.reserve(page.sections.size() + current_.size() + 1);
  // Details stack from the area's top: with layout_.y 100 and bands 40 and 60 high, the second
  // band's items move down by 140.
  int y = layout_.y;
  for (Placed& p : current_) {
    const size_t first = page.items.size();
    for (PageItem& item : p.items) {
      OffsetItem(&item, layout_.x, y);
      page.items.push_back(std::move(item));
    }
    if (sections_) page.sections.push_back(PageSection{p.name, first, page.items.size()});
    page.detail_bands.push_back(p.band);
    y += p.height;
  }
  // The footer renders before pages_written_ advances, so a page number control in it shows this
  // page.
  AddFixedBand(layout_.FirstOfKind(BandKind::kFooter), &page);
  current_.clear();
  used_ = 0;
  page_started_ = false;
  const int result = sink_.WritePage(page);
  // The page counts as written even when the sink fails; only the first failure sets error_, which
  // then blocks further printing.
  ++pages_written_;
  if (result != 0) {
    if (error_ == kPrintOk) error_ = kPrintWriteFailed;
    sink_result_ = result;
    return kPrintWriteFailed;
  }
  return kPrintOk;
}

int ReportEngine::NewPage() {
  if (page_started_) {
    // After a write failure no new page is started.
    if (int r = FinishPage(); r != 0) return r;
  }
  StartPage();
  return kPrintOk;
}

void ReportEngine::Place(Placed placed) {
  used_ += placed.height;
  current_.push_back(std::move(placed));
}

size_t ReportEngine::TiedBack(size_t index, int band, int with_prior) const {
  // Ties between two prints of the same band (the items of one order) are
  // soft: a list may break between any two of its records.
  size_t earliest = index;
  // Within the with_prior bands before it, the furthest one of another band number is the tie;
  // same-number neighbours do not hold it. With current_ [H, D], a new D (with_prior 1) at index 2
  // keeps earliest 2; a new D at index 1 after [H] ties to 0.
  for (size_t k = 1; k <= static_cast<size_t>(std::max(with_prior, 0)) && k <= index; ++k) {
    if (current_[index - k].band != band) earliest = index - k;
  }
  // An earlier band of another number whose with_next reaches this index ties it as well; the
  // first such j is the furthest back.
  for (size_t j = 0; j < earliest; ++j) {
    if (static_cast<size_t>(current_[j].with_next) >= index - j && current_[j].band != band) return j;
  }
  return earliest;
}

size_t ReportEngine::TiedFrom(size_t index, int band, int with_prior) const {
  // The bands brought along bring their own ties, so a heading tied both
  // ways never stays behind.
  size_t lo = TiedBack(index, band, with_prior);
  size_t scanned = index;
  // Repeats until a pass finds no band between lo and scanned tied further back, widening the
  // range pass by pass.
  while (lo < scanned) {
    size_t next_lo = lo;
    for (size_t i = lo; i < scanned; ++i) {
      next_lo = std::min(next_lo, TiedBack(i, current_[i].band, current_[i].with_prior));
    }
    scanned = lo;
    lo = next_lo;
  }
  return lo;
}

int ReportEngine::PrintBand(int number) {
  if (!open_) return kPrintNotOpen;
  if (error_ != kPrintOk) return error_;
  const BandLayout* band = layout_.FindBand(number);
  if (!band || band->kind != BandKind::kDetail) return kPrintNoSuchBand;
  // The page starts lazily, so a report that prints no band writes no page.
  if (!page_started_) StartPage();

  std::vector<PageItem> items = RenderBand(*band, Context(*band));
  const int area = layout_.height;
  if (band->height <= area - used_) {
    Place(Placed{band->number, band->name, band->height, band->with_prior, band->with_next, std::move(items)});
    return kPrintOk;
  }
  // The bands that move to the next page with this one (index `lo` onwards).
  const size_t lo = TiedFrom(current_.size(), band->number, band->with_prior);
  // Move them if they fit there; else as many of the nearest as fit. Moving
  // the page's first band would gain nothing.
  size_t moving = 0;
  int moving_height = 0;
  // Index 0 is never moved, and bands before lo are not tied, so they stay.
  const size_t lowest = std::max<size_t>(lo, 1);
  // Takes bands from the bottom up while they and the new band fit one area: area 100, used 90,
  // heights [30, 40, 20] with lo 1 and a new band of 25 move 20 and 40 (total 85).
  while (current_.size() - moving > lowest &&
         moving_height + current_[current_.size() - 1 - moving].height + band->height <= area) {
    moving_height += current_[current_.size() - 1 - moving].height;
    ++moving;
  }
  if (moving > 0) {
    const auto first = current_.end() - static_cast<std::ptrdiff_t>(moving);
    std::vector<Placed> moved(std::make_move_iterator(first), std::make_move_iterator(current_.end()));
    current_.erase(first, current_.end());
    used_ -= moving_height;
    if (int r = NewPage(); r != 0) return r;
    for (Placed& m : moved) Place(std::move(m));
    Place(Placed{band->number, band->name, band->height, band->with_prior, band->with_next, std::move(items)});
    return kPrintOk;
  }
  // A TOGETHER band taller than the whole area falls through to a split.
  if (band->together && band->height <= area) {
    if (int r = NewPage(); r != 0) return r;
    Place(Placed{band->number, band->name, band->height, band->with_prior, band->with_next, std::move(items)});
    return kPrintOk;
  }
  return PlaceSplit(*band, std::move(items));
}

int ReportEngine::FindCut(const std::vector<PageItem>& items, int from, int avail) const {
  const int limit = from + avail;
  // Candidates are the limit and each item top strictly inside (from, limit), tried highest first;
  // the first that no item crosses wins. Items 0-20 and 30-60 with from 0 and avail 50: 50 is
  // crossed, 30 is clean.
  std::vector<int> candidates{limit};
  for (const PageItem& item : items) {
    const int top = ItemTop(item);
    if (top > from && top < limit) candidates.push_back(top);
  }
  std::sort(candidates.begin(), candidates.end(), std::greater<int>());
  for (int c : candidates) {
    const bool straddled = std::any_of(items.begin(), items.end(), [&](const PageItem& item) {
      return ItemTop(item) < c && ItemBottom(item) > c;
    });
    if (!straddled) return c;
  }
  // Every candidate is crossed, so from signals that there is no clean cut.
  return from;
}

int ReportEngine::PlaceSplit(const BandLayout& band, std::vector<PageItem> items) {
  const int area = layout_.height;
  int from = 0;
  while (true) {
    const int avail = area - used_;
    if (band.height - from <= avail) {
      // Items keep band coordinates until placed; shifting by -from puts the remaining part at the
      // top of its slot.
      for (PageItem& item : items) OffsetItem(&item, 0, -from);
      Place(Placed{band.number, band.name, band.height - from, band.with_prior, band.with_next, std::move(items)});
      return kPrintOk;
    }
    // With no room left the cut equals from, which leads to a new page below.
    int cut = avail > 0 ? FindCut(items, from, avail) : from;
    // A part with nothing in it is no split: the band moves on whole.
    const bool empty_part = std::none_of(items.begin(), items.end(),
                                         [&](const PageItem& item) { return ItemTop(item) < cut; });
    if (cut <= from || (empty_part && used_ > 0)) {
      if (used_ > 0) {
        if (int r = NewPage(); r != 0) return r;
        continue;
      }
      cut = from + avail;  // taller than the page and no clean cut: cut anyway
    }
    std::vector<PageItem> part, rest;
    for (PageItem& item : items) {
      // Items starting above the cut form this part, including an item crossing a forced cut; the
      // rest wait, still in band coordinates.
      if (ItemTop(item) < cut) {
        OffsetItem(&item, 0, -from);
        part.push_back(std::move(item));
      } else {
        rest.push_back(std::move(item));
      }
    }
    items = std::move(rest);
    Place(Placed{band.number, band.name, cut - from, band.with_prior, band.with_next, std::move(part)});
    // Only blank space is left below the cut: the page end absorbs it.
    if (items.empty()) return kPrintOk;
    from = cut;
    // A failing page write ends the split with the rest of the band unplaced.
    if (int r = NewPage(); r != 0) return r;
  }
}

int ReportEngine::Close() {
  if (!open_) return kPrintNotOpen;
  open_ = false;
  // After a sink failure the last page is not written; the first error stays the result.
  if (page_started_ && error_ == kPrintOk) FinishPage();
  return error_;
}

}  // namespace platform::print
