/*
 * Implements the table-access manager. Open, TryFetch and Fetch call the source and pass failures
 * to Report, which sets the file name, error code and text on the error manager and throws the
 * message through it. Fetch differs from TryFetch only in also reporting a missing record.
 */
#include "platform/files/table_access.h"

#include "platform/errors/error_texts.h"

namespace platform {

void TableAccess::Init(TableSource* source, std::string display_name, ErrorManager* errors) {
  source_ = source;
  display_name_ = std::move(display_name);
  errors_ = errors;
}

int TableAccess::AddKey(std::string_view key, std::string description, int auto_component) {
  // A table without a source is treated as having no such key.
  const int k = source_ == nullptr ? -1 : source_->FindKey(key);
  if (k < 0) return kErrInvalidIndexString;
  keys_.push_back(KeyInfo{k, std::move(description), auto_component});
  return kErrNone;
}

Severity TableAccess::Report(int error, int message) {
  // Without an error manager nothing is shown; the failure counts as an error.
  if (errors_ == nullptr) return Severity::kError;
  const SourceError e = source_->LastError();
  // A failure already shown through another table is not shown again.
  if (e.repeated) return Severity::kError;
  // For example, display name "Orders" with location "ord.dat" gives the file name "Orders
  // (ord.dat)".
  errors_->SetFile(e.location.empty() ? display_name_ : display_name_ + " (" + e.location + ")");
  errors_->SetErrorCode(error);
  // When the text is a damage code, a file-system error is shown under the corrupt-file message
  // with that code. Any other error throws the requested message without the text.
  if (!e.text.empty() && e.damage) {
    if (error != kErrFileSystemError) return errors_->Throw(message);
    errors_->SetErrorText(e.text);
    return errors_->Throw(kMsgCorruptFile);
  }
  // A server's own text says more than the error number's.
  if (!e.text.empty()) errors_->SetErrorText(e.text);
  return errors_->Throw(message);
}

int TableAccess::Open() {
  if (source_ == nullptr) return kErrFileNotOpen;
  if (source_->IsOpen()) return kErrNone;
  int e = source_->Open();
  // Only one retry is made, and only when a positive number of recovery seconds is set.
  if (e == kErrFileLocked && lock_recover_ > 0) {
    // The recovery request goes to the engine as a driver command; an
    // engine that does not know it ignores it, and the open is tried again.
    source_->Send("Recover=" + std::to_string(lock_recover_));
    e = source_->Open();
  }
  // The failure is shown here, so TryFetch and Fetch return Open's error without reporting it
  // again.
  if (e != kErrNone) Report(e, kMsgOpenFailed);
  return e;
}

void TableAccess::Close() {
  if (source_ != nullptr) source_->Close();
}

int TableAccess::TryFetch(std::string_view key) {
  if (const int e = Open()) return e;
  const int k = source_->FindKey(key);
  if (k < 0) {
    Report(kErrInvalidIndexString);
    return kErrInvalidIndexString;
  }
  const int e = source_->Get(k);
  // A missing record is left to the caller: TryFetch stays quiet, and Fetch reports it.
  if (e != kErrNone && e != kErrRecordNotFound) Report(e);
  return e;
}

int TableAccess::Fetch(std::string_view key) {
  const int e = TryFetch(key);
  if (e == kErrRecordNotFound) Report(e);
  return e;
}

void TableAccess::PrimeRecord() {
  if (source_ == nullptr) return;
  source_->ClearBuffer();
  PrimeFields();
}

Severity TableAccess::ValidateField(int /*field*/) { return Severity::kNotify; }

Severity TableAccess::ValidateRecord() {
  if (source_ == nullptr) return Severity::kNotify;
  // Fields are numbered 1 to FieldCount; the first check that does not pass stops the loop.
  for (int f = 1; f <= source_->Layout().FieldCount(); ++f) {
    const Severity s = ValidateField(f);
    if (s != Severity::kNotify) return s;
  }
  return Severity::kNotify;
}

}  // namespace platform
