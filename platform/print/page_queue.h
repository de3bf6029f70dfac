// The page queue: the finished pages of a report as metafile names in page
// order, and the directory that holds them.
//
// By default the pages go into a private temporary directory (mode 0700)
// that is removed, with the pages and whatever was put beside them, when the
// queue is destroyed. Given a
// keep-directory, the pages are written there and left in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/print/report_engine.h"

namespace platform::print {

class PageQueue {
 public:
  // Result 0, or errno of the failed directory creation (`error` says what
  // failed). `keep_directory` empty: a private temporary directory.
  static int Create(const std::string& keep_directory, std::unique_ptr<PageQueue>* out,
                    std::string* error = nullptr);
  ~PageQueue();
  PageQueue(const PageQueue&) = delete;
  PageQueue& operator=(const PageQueue&) = delete;

  const std::string& directory() const { return directory_; }
  bool kept() const { return keep_; }

  // The file name page `number` (1-based) is written to.
  std::string PagePath(int number) const;
  void Add(const std::string& path) { names_.push_back(path); }

  size_t size() const { return names_.size(); }
  const std::string& Name(size_t index) const { return names_[index]; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  PageQueue(std::string directory, bool keep) : directory_(std::move(directory)), keep_(keep) {}

  std::string directory_;
  bool keep_ = false;
  std::vector<std::string> names_;
};

// A page sink that streams each finished page as a metafile into a queue.
class MetafilePageSink : public PageSink {
 public:
  explicit MetafilePageSink(PageQueue& queue) : queue_(queue) {}
  // 0, or errno of the failed write; the failing file is named by last_error.
  int WritePage(const PageModel& page) override;
  const std::string& last_error() const { return last_error_; }

 private:
  PageQueue& queue_;
  std::string last_error_;
};

}  // namespace platform::print
