// The pages of a finished report as their metafile names in page order:
// what the preview, printing and an exporter walk. The page queue names its
// pages by number in its directory, so a report of any length costs no
// memory per page; a list of names made by hand serves as well.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform::print {

class PageList {
 public:
  virtual ~PageList() = default;
  virtual size_t size() const = 0;
  bool empty() const { return size() == 0; }
  // The metafile name of page `index + 1`; index < size().
  virtual std::string Name(size_t index) const = 0;
};

// Names held in a vector that stays the caller's.
class PageNameList : public PageList {
 public:
  explicit PageNameList(const std::vector<std::string>& names) : names_(names) {}
  size_t size() const override { return names_.size(); }
  std::string Name(size_t index) const override { return names_[index]; }

 private:
  const std::vector<std::string>& names_;
};

}  // namespace platform::print
