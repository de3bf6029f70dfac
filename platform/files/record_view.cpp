#include "platform/files/record_view.h"

#include <algorithm>

#include "platform/errors/error_texts.h"

namespace platform {

RecordView::RecordView(RecordSource* primary) : primary_(primary) {}

int RecordView::AddSortOrder(std::string_view key_name) {
  const int key = primary_->FindKey(key_name);
  if (key < 0) return kErrInvalidIndexString;
  key_ = key;
  return kErrNone;
}

int RecordView::AddRange(std::string_view field, const VarRef& parent_value) {
  const int index = primary_->Layout().Find(field);
  if (index < 0 || !parent_value.IsBound()) return kErrInvalidIndexString;
  range_.push_back(RangeLink{index, -1, parent_value});
  return kErrNone;
}

int RecordView::AddJoin(RecordSource* related, std::string_view key_name, std::vector<Link> links) {
  Join join{related, related->FindKey(key_name), {}, {}};
  if (join.key < 0) return kErrInvalidIndexString;
  for (Link& link : links) {
    const int index = related->Layout().Find(link.related_field);
    if (index < 0 || !link.value.IsBound()) return kErrInvalidIndexString;
    join.fields.push_back(index);
    join.values.push_back(link.value);
  }
  joins_.push_back(std::move(join));
  return kErrNone;
}

bool RecordView::ResolveRange() {
  const int n = static_cast<int>(range_.size());
  if (n == 0) return true;
  if (key_ == kRecordOrder || primary_->KeyComponentCount(key_) < n) return false;
  for (RangeLink& link : range_) {
    link.component = -1;
    for (int c = 0; c < n; ++c) {
      if (primary_->KeyComponentField(key_, c) == link.field) link.component = c;
    }
    if (link.component < 0) return false;
  }
  std::sort(range_.begin(), range_.end(),
            [](const RangeLink& a, const RangeLink& b) { return a.component < b.component; });
  for (int c = 0; c < n; ++c) {
    if (range_[static_cast<size_t>(c)].component != c) return false;  // one field named twice
  }
  return true;
}

void RecordView::FillRange() {
  primary_->ClearBuffer();
  for (const RangeLink& link : range_) CopyValue(primary_->Field(link.field), link.parent_value);
}

bool RecordView::InRange() {
  for (const RangeLink& link : range_) {
    if (!primary_->SameComponent(key_, link.component, primary_->Field(link.field),
                                 link.parent_value))
      return false;
  }
  return true;
}

int RecordView::FetchJoins() {
  for (Join& join : joins_) {
    for (size_t i = 0; i < join.fields.size(); ++i)
      CopyValue(join.related->Field(join.fields[i]), join.values[i]);
    const int e = join.related->Get(join.key);
    if (e == kErrRecordNotFound) {
      join.related->ClearBuffer();
      for (size_t i = 0; i < join.fields.size(); ++i)
        CopyValue(join.related->Field(join.fields[i]), join.values[i]);
    } else if (e != kErrNone) {
      return e;
    }
  }
  return kErrNone;
}

uint8_t RecordView::Fail(int error) {
  error_ = error;
  ended_ = true;
  return kViewError;
}

int RecordView::Reset() {
  error_ = kErrNone;
  ended_ = false;
  pending_ = false;
  if (!ResolveRange()) {
    Fail(kErrInvalidIndexString);
    return error_;
  }
  FillRange();
  const int e = primary_->SetPrefix(key_, static_cast<int>(range_.size()));
  if (e != kErrNone) Fail(e);
  return e;
}

uint8_t RecordView::Next() {
  if (error_ != kErrNone) return kViewError;
  if (ended_) return kViewEnd;
  if (pending_) {
    pending_ = false;
    return kViewRecord;
  }
  const int e = primary_->Next();
  if (e == kErrRecordNotAvailable) {
    ended_ = true;
    return kViewEnd;
  }
  if (e != kErrNone) return Fail(e);
  if (!InRange()) {
    ended_ = true;
    return kViewEnd;
  }
  if (const int j = FetchJoins()) return Fail(j);
  return kViewRecord;
}

int RecordView::ReadLimits(const VarRef& field, HeldValue* first, HeldValue* last) {
  first->CopyFrom(field);
  last->CopyFrom(field);
  first->Clear();
  last->Clear();
  if (!ResolveRange()) return kErrInvalidIndexString;
  const int fixed = static_cast<int>(range_.size());
  FillRange();
  int e = primary_->SetPrefix(key_, fixed);
  if (e == kErrNone) e = primary_->Next();
  if (e == kErrRecordNotAvailable || (e == kErrNone && !InRange())) return kErrNone;  // empty range
  if (e == kErrNone) e = FetchJoins();
  if (e != kErrNone) return e;
  first->CopyFrom(field);

  FillRange();
  e = primary_->SetPrefixEnd(key_, fixed);
  if (e == kErrNone) e = primary_->Previous();
  if (e == kErrRecordNotAvailable || (e == kErrNone && !InRange())) return kErrNone;
  if (e == kErrNone) e = FetchJoins();
  if (e != kErrNone) return e;
  last->CopyFrom(field);
  return kErrNone;
}

int RecordView::ResetWithLimits(const VarRef& field, HeldValue* first, HeldValue* last) {
  first->CopyFrom(field);
  last->CopyFrom(field);
  first->Clear();
  last->Clear();
  error_ = kErrNone;
  ended_ = false;
  pending_ = false;
  if (!ResolveRange()) {
    Fail(kErrInvalidIndexString);
    return error_;
  }
  const int fixed = static_cast<int>(range_.size());
  // The last record.
  FillRange();
  int e = primary_->SetPrefixEnd(key_, fixed);
  if (e == kErrNone) e = primary_->Previous();
  const bool empty = e == kErrRecordNotAvailable || (e == kErrNone && !InRange());
  if (e == kErrNone && !empty) e = FetchJoins();
  if (e != kErrNone && e != kErrRecordNotAvailable) {
    // As ReadLimits failing: the error is the limits', and the view is
    // positioned again as Reset would.
    const int limits_error = e;
    Reset();
    return limits_error;
  }
  if (!empty) last->CopyFrom(field);
  // The start of the range, and its first record.
  FillRange();
  e = primary_->SetPrefix(key_, fixed);
  if (e != kErrNone) {
    Fail(e);
    return kErrNone;
  }
  if (empty) return kErrNone;  // Next reads, and finds the range's end, as after Reset
  e = primary_->Next();
  if (e == kErrRecordNotAvailable || (e == kErrNone && !InRange())) {
    ended_ = true;  // gone since the last one was read
    return kErrNone;
  }
  if (e != kErrNone) {
    Fail(e);
    return kErrNone;
  }
  if (const int j = FetchJoins()) {
    Fail(j);
    return kErrNone;
  }
  first->CopyFrom(field);
  pending_ = true;
  return kErrNone;
}

void RecordView::Shutdown() {
  ended_ = true;
  pending_ = false;
}

}  // namespace platform
