// Shared pieces of the HTML export tests: a temporary directory, file
// reading, and a generator configured as a test wants it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "output/html_generator.h"
#include "platform/ui/dialog_scripted.h"

namespace output::testing {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& p) {
  std::string all = ReadFile(p);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(all.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            (std::string("fennel_out_") + info->test_suite_name() + "_" + info->name() + "_" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A generator whose set-up hook is given by the test.
class TestHtmlGenerator : public HtmlGenerator {
 public:
  using HtmlGenerator::HtmlGenerator;
  std::function<void(HtmlGenerator&)> setup;

 protected:
  void SetUp() override {
    if (setup) setup(*this);
  }
};

inline void SubdirectoriesOff(HtmlGenerator& g) {
  g.SetSubDirectories(false, false, false, "_Images", "_Files");
}

}  // namespace output::testing
