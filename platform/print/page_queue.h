// The page queue: the finished pages of a report as metafiles in page
// order, and the directory that holds them. Page n is the file PAGEnnnnn.WMF
// of the directory, so the queue holds a count and no name per page: its
// memory stays the same however long the report.
//
// By default the pages go into a private temporary directory (mode 0700)
// that is removed, with the pages and whatever was put beside them, when the
// queue is destroyed. Given a
// keep-directory, the pages are written there and left in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/print/page_list.h"
#include "platform/print/report_engine.h"

namespace platform::print {

class PageQueue : public PageList {
 public:
  // Result 0, or errno of the failed directory creation (`error` says what
  // failed). `keep_directory` empty: a private temporary directory.
  static int Create(const std::string& keep_directory, std::unique_ptr<PageQueue>* out,
                    std::string* error = nullptr);
  ~PageQueue() override;
  PageQueue(const PageQueue&) = delete;
  PageQueue& operator=(const PageQueue&) = delete;

  const std::string& directory() const { return directory_; }
  bool kept() const { return keep_; }

  // The file name page `number` (1-based) is written to.
  std::string PagePath(int number) const;
  // The file the next page goes to; Add() once it is written whole.
  std::string NextPath() const { return PagePath(static_cast<int>(count_) + 1); }
  void Add() { ++count_; }
  // Removes the pages written so far (only those: a kept directory may hold
  // other files), for a report that did not finish.
  void RemovePages();

  size_t size() const override { return count_; }
  std::string Name(size_t index) const override { return PagePath(static_cast<int>(index) + 1); }

 private:
  PageQueue(std::string directory, bool keep) : directory_(std::move(directory)), keep_(keep) {}

  std::string directory_;
  bool keep_ = false;
  size_t count_ = 0;  // pages 1..count_ are written
};

// A page sink that streams each finished page as a metafile into a queue.
class MetafilePageSink : public PageSink {
 public:
  explicit MetafilePageSink(PageQueue& queue) : queue_(queue) {}
  // Pages go to the queue's next file, so a page is never written over
  // another even if its number repeats (a report opened again).
  // 0, or errno of the failed write; the failing file is named by last_error.
  int WritePage(const PageModel& page) override;
  const std::string& last_error() const { return last_error_; }

 private:
  PageQueue& queue_;
  std::string last_error_;
  std::vector<uint8_t> scratch_;  // one page's bytes, reused page after page
};

}  // namespace platform::print
