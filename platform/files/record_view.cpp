/*
 * Reads a primary source in one key's order, limited to records whose leading key components equal
 * parent values, and GETs each join's related record for every record read. The Add calls name the
 * key, range and joins; Reset or ResetWithLimits resolves them, fills the buffer and positions
 * with SetPrefix, and Next ends at the first record outside the range. ResetWithLimits also finds
 * a field's first and last values: a short range is held in memory and handed out from there, a
 * long one has its last record read backwards and its first kept pending.
 */
#include "platform/files/record_view.h"

#include <algorithm>
#include <cstring>

#include "platform/errors/error_texts.h"

namespace platform {

RecordView::RecordView(RecordSource* primary) : primary_(primary) {}

int RecordView::AddSortOrder(std::string_view key_name) {
  const int key = primary_->FindKey(key_name);
  if (key < 0) return kErrInvalidIndexString;
  key_ = key;
  return kErrNone;
}

// The key component is found at each reset, so the sort order may be chosen after the range.
int RecordView::AddRange(std::string_view field, const VarRef& parent_value) {
  const int index = primary_->Layout().Find(field);
  if (index < 0 || !parent_value.IsBound()) return kErrInvalidIndexString;
  range_.push_back(RangeLink{index, -1, parent_value});
  return kErrNone;
}

int RecordView::AddJoin(RecordSource* related, std::string_view key_name, std::vector<Link> links) {
  Join join{related, related->FindKey(key_name), {}, {}};
  if (join.key < 0) return kErrInvalidIndexString;
  // A bad link returns at once and the join is not added.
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
  for (Join& join : joins_) {
    join.refs.clear();
    for (int field : join.fields) join.refs.push_back(join.related->Field(field));
  }
  for (RangeLink& link : range_) link.ref = primary_->Field(link.field);
  const int n = static_cast<int>(range_.size());
  if (n == 0) return true;
  // The range fields must be exactly the key's first n components, in any order: with components
  // (Cust, Date, No), a range on Date and Cust sorts to 0, 1 and passes, while Date alone gets
  // component 1 and fails below.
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
  // Clearing first leaves the fields outside the range blank or zero before the parent values are
  // copied in.
  primary_->ClearBuffer();
  for (const RangeLink& link : range_) CopyValue(link.ref, link.parent_value);
}

bool RecordView::InRange() {
  for (const RangeLink& link : range_) {
    // SameComponent lets a case-insensitive component match its parent value ignoring case, as the
    // key orders it.
    if (!primary_->SameComponent(key_, link.component, link.ref, link.parent_value))
      return false;
  }
  return true;
}

int RecordView::FetchJoins() {
  for (Join& join : joins_) {
    for (size_t i = 0; i < join.refs.size(); ++i) CopyValue(join.refs[i], join.values[i]);
    const int e = join.related->Get(join.key);
    // No related record: the buffer is blanked but keeps the link values, and the view reads on.
    if (e == kErrRecordNotFound) {
      join.related->ClearBuffer();
      for (size_t i = 0; i < join.refs.size(); ++i) CopyValue(join.refs[i], join.values[i]);
    } else if (e != kErrNone) {
      return e;
    }
  }
  return kErrNone;
}

uint8_t RecordView::Fail(int error) {
  // With error_ set, Next answers kViewError until the next reset.
  error_ = error;
  ended_ = true;
  return kViewError;
}

int RecordView::Reset() {
  error_ = kErrNone;
  ended_ = false;
  pending_ = false;
  keeping_ = false;
  if (!ResolveRange()) {
    Fail(kErrInvalidIndexString);
    return error_;
  }
  FillRange();
  // fixed is the range size, so the cursor stands before the first record whose leading components
  // equal the parent values.
  const int e = primary_->SetPrefix(key_, static_cast<int>(range_.size()));
  if (e != kErrNone) Fail(e);
  return e;
}

uint8_t RecordView::Next() {
  if (error_ != kErrNone) return kViewError;
  if (ended_) return kViewEnd;
  // LimitsBackwards already read the first record into the buffers, so it is handed out without
  // another read.
  if (pending_) {
    pending_ = false;
    return kViewRecord;
  }
  if (keeping_) {
    if (delivered_ < kept_) {
      RestoreRow(delivered_++);
      return kViewRecord;
    }
    // After the kept rows, the primary buffer is put back as the read that found the range's end
    // left it.
    std::memcpy(primary_->Buffer(), end_.data(), end_.size());
    keeping_ = false;
    ended_ = true;
    return kViewEnd;
  }
  const int e = primary_->Next();
  if (e == kErrRecordNotAvailable) {
    ended_ = true;
    return kViewEnd;
  }
  if (e != kErrNone) return Fail(e);
  // The record past the range is in the buffer, but the view ends instead of handing it out.
  if (!InRange()) {
    ended_ = true;
    return kViewEnd;
  }
  if (const int j = FetchJoins()) return Fail(j);
  return kViewRecord;
}

int RecordView::ReadLimits(const VarRef& field, HeldValue* first, HeldValue* last) {
  // CopyFrom then Clear gives each limit the field's type with a blank or zero value; an empty
  // range leaves them so.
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
  // Joins are fetched before the copy so a field of a related source holds this record's value.
  first->CopyFrom(field);

  // The read overwrote the range values, so they are filled again before positioning at the end.
  FillRange();
  e = primary_->SetPrefixEnd(key_, fixed);
  if (e == kErrNone) e = primary_->Previous();
  if (e == kErrRecordNotAvailable || (e == kErrNone && !InRange())) return kErrNone;
  if (e == kErrNone) e = FetchJoins();
  if (e != kErrNone) return e;
  last->CopyFrom(field);
  return kErrNone;
}

void RecordView::SaveRow(int index) {
  // A row is the primary record then each join's record in joins_ order: with a 100-byte primary
  // and joins of 40 and 60, row_size_ is 200 and row 3 starts at byte 600.
  uint8_t* row = rows_.data() + static_cast<size_t>(index) * row_size_;
  const size_t size = primary_->Layout().RecordSize();
  std::memcpy(row, primary_->Buffer(), size);
  row += size;
  for (Join& join : joins_) {
    const size_t n = join.related->Layout().RecordSize();
    std::memcpy(row, join.related->Buffer(), n);
    row += n;
  }
}

void RecordView::RestoreRow(int index) {
  const uint8_t* row = rows_.data() + static_cast<size_t>(index) * row_size_;
  const size_t size = primary_->Layout().RecordSize();
  std::memcpy(primary_->Buffer(), row, size);
  row += size;
  for (Join& join : joins_) {
    const size_t n = join.related->Layout().RecordSize();
    std::memcpy(join.related->Buffer(), row, n);
    row += n;
  }
}

int RecordView::ResetWithLimits(const VarRef& field, HeldValue* first, HeldValue* last) {
  error_ = kErrNone;
  ended_ = false;
  pending_ = false;
  keeping_ = false;
  if (!ResolveRange()) {
    first->CopyFrom(field);
    last->CopyFrom(field);
    first->Clear();
    last->Clear();
    Fail(kErrInvalidIndexString);
    return error_;
  }
  row_size_ = primary_->Layout().RecordSize();
  for (const Join& join : joins_) row_size_ += join.related->Layout().RecordSize();
  // Sized once; the rows are reused by every later reset.
  if (rows_.size() < row_size_ * static_cast<size_t>(read_ahead_)) rows_.resize(row_size_ * static_cast<size_t>(read_ahead_));
  FillRange();
  int e = primary_->SetPrefix(key_, static_cast<int>(range_.size()));
  int kept = 0;
  // With read_ahead_ 3, rows 1 to 3 are saved; a fourth record in range breaks out with e 0 and
  // the limits are read backwards, while an end found by the fourth read keeps all three in
  // memory.
  while (e == kErrNone) {
    e = primary_->Next();
    if (e == kErrRecordNotAvailable || (e == kErrNone && !InRange())) {
      // The whole range is read: delivered from memory, then the buffers as
      // the read that found its end left them.
      end_.assign(primary_->Buffer(), primary_->Buffer() + primary_->Layout().RecordSize());
      first->CopyFrom(field);
      last->CopyFrom(field);
      first->Clear();
      last->Clear();
      if (kept == 0) {
        ended_ = true;  // as after Reset, the one read finds the end
        return kErrNone;
      }
      // The last row is restored first so that row 0 ends in the buffers; Next restores it again
      // when handing it out.
      RestoreRow(kept - 1);
      last->CopyFrom(field);
      RestoreRow(0);
      first->CopyFrom(field);
      keeping_ = true;
      kept_ = kept;
      delivered_ = 0;
      return kErrNone;
    }
    if (e != kErrNone || kept == read_ahead_) break;
    e = FetchJoins();
    if (e == kErrNone) SaveRow(kept++);
  }
  if (e == kErrNone) return LimitsBackwards(field, first, last);  // longer than the read-ahead
  // A failed read: as ReadLimits and Reset report it.
  const int limits_error = ReadLimits(field, first, last);
  // ReadLimits rereads the range and its answer is returned; Reset then positions the view again,
  // and a failure there makes Next answer kViewError.
  Reset();
  return limits_error;
}

int RecordView::LimitsBackwards(const VarRef& field, HeldValue* first, HeldValue* last) {
  first->CopyFrom(field);
  last->CopyFrom(field);
  first->Clear();
  last->Clear();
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
    // A positioning failure is no limits error: it is kept for Next, which answers kViewError.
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
  // error_ is left as it is, so a failed view still answers kViewError.
  ended_ = true;
  pending_ = false;
  keeping_ = false;
}

}  // namespace platform
