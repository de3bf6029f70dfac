/*
 * Splits CSV text into records one call at a time, keeping the read position and line counter
 * between calls. Next first skips blank lines. It then scans characters with an in-quotes state
 * and ends the record at an unquoted LF or CR LF, or at the end of the text. A malformed field
 * makes it skip to the next LF and report the error, so the caller can go on with the next record.
 */
#include "tools/rvk/csv_reader.h"

namespace rvk {

CsvReader::Result CsvReader::Next(std::vector<std::string>* fields, int* line, std::string* error) {
  fields->clear();
  // Skip empty lines.
  while (at_ < text_.size() && (text_[at_] == '\n' || (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n'))) {
    at_ += text_[at_] == '\r' ? 2 : 1;
    ++line_;
  }
  if (at_ >= text_.size()) return Result::kEnd;
  *line = line_;
  std::string field;
  bool quoted = false;      // inside quotes
  bool was_quoted = false;  // this field began with a quote
  auto fail = [&](const std::string& why) {
    *error = why;
    // Resynchronise at the next line break.
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    if (at_ < text_.size()) {
      ++at_;
      ++line_;
    }
    return Result::kError;
  };
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (quoted) {
      if (c == '"') {
        // A doubled quote inside quotes stands for one quote, so "a""b" gives a"b.
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
          field += '"';
          at_ += 2;
          continue;
        }
        quoted = false;
        ++at_;
        continue;
      }
      if (c == '\n') ++line_;
      field += c;
      ++at_;
      continue;
    }
    if (c == '"') {
      // A quote may only open a field, so ab" and a second opening quote both fail.
      if (!field.empty() || was_quoted) return fail("a quote inside an unquoted field");
      quoted = was_quoted = true;
      ++at_;
      continue;
    }
    if (c == ',') {
      fields->push_back(std::move(field));
      field.clear();
      was_quoted = false;
      ++at_;
      continue;
    }
    if (c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
      at_ += 2;
      ++line_;
      fields->push_back(std::move(field));
      return Result::kRecord;
    }
    if (c == '\n') {
      ++at_;
      ++line_;
      fields->push_back(std::move(field));
      return Result::kRecord;
    }
    // After a closing quote only a comma or a line break may follow, so "a"b fails.
    if (was_quoted) return fail("text after a closing quote");
    field += c;
    ++at_;
  }
  // The position is already at the end, so the call after this error returns kEnd.
  if (quoted) {
    *error = "a quoted field is not closed";
    return Result::kError;
  }
  fields->push_back(std::move(field));
  return Result::kRecord;
}

}  // namespace rvk
