#include "platform/print/report_engine.h"

#include <algorithm>

namespace platform::print {

ReportEngine::ReportEngine(const ReportLayout& layout, FontCatalog& fonts, ReportBinding& binding, PageSink& sink)
    : layout_(layout), fonts_(fonts), binding_(binding), sink_(sink) {}

int ReportEngine::Open() {
  open_ = true;
  sections_ = print_mode_ == kPrintModeSections;
  error_ = kPrintOk;
  sink_result_ = 0;
  page_started_ = false;
  current_.clear();
  used_ = 0;
  pending_next_ = 0;
  pages_written_ = 0;
  return kPrintOk;
}

int ReportEngine::SetPageNumbering(int control_number) {
  const BandLayout* band = nullptr;
  const ControlLayout* c = layout_.FindControl(control_number, &band);
  if (!c || c->kind != ControlKind::kString) return kPrintNoSuchControl;
  page_number_control_ = control_number;
  return kPrintOk;
}

int ReportEngine::SetPageNumbering(const std::string& control_name) {
  const ControlLayout* c = layout_.FindControl(control_name);
  return c ? SetPageNumbering(c->number) : kPrintNoSuchControl;
}

BandContext ReportEngine::Context() const {
  BandContext ctx;
  ctx.layout = &layout_;
  ctx.fonts = &fonts_;
  ctx.binding = &binding_;
  ctx.page_number = pages_written_ + 1;
  ctx.page_number_control = page_number_control_;
  return ctx;
}

void ReportEngine::AddFixedBand(const BandLayout* band, PageModel* page) {
  if (!band) return;
  const size_t first = page->items.size();
  for (PageItem& item : RenderBand(*band, Context())) {
    OffsetItem(&item, band->x, band->y);
    page->items.push_back(std::move(item));
  }
  if (sections_) page->sections.push_back(PageSection{band->name, first, page->items.size()});
}

void ReportEngine::StartPage() {
  page_head_ = PageModel{};
  page_head_.number = pages_written_ + 1;
  if (layout_.landscape) std::swap(page_head_.width, page_head_.height);
  AddFixedBand(layout_.FirstOfKind(BandKind::kForm), &page_head_);
  AddFixedBand(layout_.FirstOfKind(BandKind::kHeader), &page_head_);
  current_.clear();
  used_ = 0;
  page_started_ = true;
}

int ReportEngine::FinishPage() {
  PageModel page = std::move(page_head_);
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
  AddFixedBand(layout_.FirstOfKind(BandKind::kFooter), &page);
  current_.clear();
  used_ = 0;
  page_started_ = false;
  const int result = sink_.WritePage(page);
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
    if (int r = FinishPage(); r != 0) return r;
  }
  StartPage();
  return kPrintOk;
}

void ReportEngine::Place(Placed placed) {
  used_ += placed.height;
  current_.push_back(std::move(placed));
}

int ReportEngine::PrintBand(int number) {
  if (!open_) return kPrintNotOpen;
  if (error_ != kPrintOk) return error_;
  const BandLayout* band = layout_.FindBand(number);
  if (!band || band->kind != BandKind::kDetail) return kPrintNoSuchBand;
  if (!page_started_) StartPage();

  std::vector<PageItem> items = RenderBand(*band, Context());
  const bool linked = pending_next_ > 0 || band->with_prior > 0;
  // WITHPRIOR(n) ties the n bands before this one together as well.
  for (int k = 1; k < band->with_prior; ++k) {
    if (static_cast<size_t>(k) > current_.size()) break;
    current_[current_.size() - k].linked_to_prior = true;
  }
  pending_next_ = std::max(pending_next_ > 0 ? pending_next_ - 1 : 0, band->with_next);

  const int area = layout_.height;
  if (band->height <= area - used_) {
    Place(Placed{band->number, band->name, band->height, linked, std::move(items)});
    return kPrintOk;
  }
  if (linked && !current_.empty()) {
    // The run of bands this one is kept with: back to the first band that is
    // not tied to the one before it.
    size_t g = current_.size() - 1;
    while (g > 0 && current_[g].linked_to_prior) --g;
    // Move the run with it; when the whole run would not fit on a page (or
    // already starts this one), move as much of its end as fits, so the
    // nearest ties hold.
    size_t start = current_.size();
    int group_height = 0;
    const size_t lowest = std::max<size_t>(g, 1);
    while (start > lowest && group_height + current_[start - 1].height + band->height <= area) {
      --start;
      group_height += current_[start].height;
    }
    if (start < current_.size()) {
      std::vector<Placed> moved(std::make_move_iterator(current_.begin() + static_cast<std::ptrdiff_t>(start)),
                                std::make_move_iterator(current_.end()));
      current_.erase(current_.begin() + static_cast<std::ptrdiff_t>(start), current_.end());
      used_ -= group_height;
      if (int r = NewPage(); r != 0) return r;
      for (Placed& m : moved) Place(std::move(m));
      Place(Placed{band->number, band->name, band->height, true, std::move(items)});
      return kPrintOk;
    }
  }
  if (band->together && band->height <= area) {
    if (int r = NewPage(); r != 0) return r;
    Place(Placed{band->number, band->name, band->height, linked, std::move(items)});
    return kPrintOk;
  }
  return PlaceSplit(*band, std::move(items), linked);
}

int ReportEngine::FindCut(const std::vector<PageItem>& items, int from, int avail) const {
  const int limit = from + avail;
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
  return from;
}

int ReportEngine::PlaceSplit(const BandLayout& band, std::vector<PageItem> items, bool linked) {
  const int area = layout_.height;
  int from = 0;
  bool first = true;
  while (true) {
    const int avail = area - used_;
    if (band.height - from <= avail) {
      for (PageItem& item : items) OffsetItem(&item, 0, -from);
      Place(Placed{band.number, band.name, band.height - from, first ? linked : true, std::move(items)});
      return kPrintOk;
    }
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
      if (ItemTop(item) < cut) {
        OffsetItem(&item, 0, -from);
        part.push_back(std::move(item));
      } else {
        rest.push_back(std::move(item));
      }
    }
    items = std::move(rest);
    Place(Placed{band.number, band.name, cut - from, first ? linked : true, std::move(part)});
    // Only blank space is left below the cut: the page end absorbs it.
    if (items.empty()) return kPrintOk;
    first = false;
    from = cut;
    if (int r = NewPage(); r != 0) return r;
  }
}

int ReportEngine::Close() {
  if (!open_) return kPrintNotOpen;
  open_ = false;
  if (page_started_ && error_ == kPrintOk) FinishPage();
  return error_;
}

}  // namespace platform::print
