// The page metafiles of a real report, read by an independent WMF reader
// (wmf2svg of libwmf): every page opens without complaint and the drawing
// it yields holds the report's texts. Guards against metafiles that only
// our own reader accepts. The report comes from the programs themselves:
// fnreport-demo-data makes a small order database and fnreport prints it,
// keeping the page metafiles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/print/page_metafile_reader.h"
#include "tests/output/html_test_support.h"

namespace output {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;

struct Outcome {
  int status = -1;  // exit status, -1 when it did not run or was killed
  std::string output;  // standard output and error together
};

// Runs `args` (args[0] a path) with `env` added to the environment.
Outcome RunProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  Outcome out;
  int pipefd[2];
  if (::pipe(pipefd) != 0) return out;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], STDOUT_FILENO);
    ::dup2(pipefd[1], STDERR_FILENO);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.output.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) out.status = WEXITSTATUS(status);
  return out;
}

std::string FindWmfReader() {
  for (const char* path : {"/usr/bin/wmf2svg", "/usr/local/bin/wmf2svg"})
    if (fs::exists(path)) return path;
  return {};
}

// The build tree this test binary sits in (<build>/tests/output_tests).
fs::path BuildTree() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The XML escapes an SVG writer uses for text content.
std::string Unescaped(const std::string& text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (text.compare(i, std::strlen(entity), entity) == 0) {
        out += c;
        i += std::strlen(entity) - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

// The contents of an SVG's text elements, trimmed, in drawing order.
std::vector<std::string> SvgTexts(const std::string& svg) {
  std::vector<std::string> texts;
  for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at)) {
    const size_t open_end = svg.find('>', at);
    const size_t close = svg.find("</text>", open_end);
    if (open_end == std::string::npos || close == std::string::npos) break;
    texts.push_back(Trimmed(Unescaped(svg.substr(open_end + 1, close - open_end - 1))));
    at = close;
  }
  return texts;
}

// The texts our own metafile reader finds on a page, trimmed, in drawing order.
std::vector<std::string> OurTexts(const std::string& wmf) {
  platform::print::PageModel page;
  std::string error;
  std::vector<std::string> texts;
  EXPECT_EQ(platform::print::ReadPageMetafileFile(wmf, &page, &error), platform::print::kMetafileOk)
      << error;
  for (const auto& item : page.items) {
    if (const auto* t = std::get_if<platform::print::PageText>(&item.shape)) texts.push_back(Trimmed(t->text));
  }
  return texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& wanted) {
  return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

TEST(IndependentWmfReader, ReadsEveryPageOfARealReport) {
  const std::string wmf2svg = FindWmfReader();
  if (wmf2svg.empty()) GTEST_SKIP() << "wmf2svg not installed (Debian package libwmf-bin)";
  const fs::path build = BuildTree();
  const fs::path demo = build / "tools" / "demo_data" / "fnreport-demo-data";
  const fs::path fnreport = build / "app" / "fnreport" / "fnreport";
  ASSERT_TRUE(fs::exists(demo) && fs::exists(fnreport))
      << "build the programs fnreport-demo-data and fnreport in " << build << " first";

  TempDir dir;
  const std::map<std::string, std::string> env = {{"HOME", dir / "home"},
                                                  {"XDG_CONFIG_HOME", dir / "home/.config"}};
  Outcome made = RunProgram({demo, "--customers", "4", "--seed", "11", "--out", dir / "data", "--quiet"}, env);
  ASSERT_EQ(made.status, 0) << made.output;
  Outcome printed = RunProgram({fnreport, "--data", dir / "data", "--output", "print", "--pdf", dir / "report.pdf",
                         "--pages", dir / "pages", "--yes", "--quiet"},
                        env);
  ASSERT_EQ(printed.status, 0) << printed.output;

  std::vector<fs::path> pages;
  for (const auto& e : fs::directory_iterator(dir / "pages"))
    if (e.path().extension() == ".wmf" || e.path().extension() == ".WMF") pages.push_back(e.path());
  std::sort(pages.begin(), pages.end());
  ASSERT_GE(pages.size(), 2u) << "a report of several pages is wanted";

  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].filename().string());
    const std::string svg_path = dir / ("page" + std::to_string(i + 1) + ".svg");
    Outcome read = RunProgram({wmf2svg, "-o", svg_path, pages[i].string()});
    // libwmf reports trouble on stderr but may still exit 0: any complaint fails.
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.output, "") << "the reader complained";
    const std::vector<std::string> theirs = SvgTexts(ReadFile(svg_path));
    const std::vector<std::string> ours = OurTexts(pages[i].string());
    ASSERT_FALSE(theirs.empty()) << "no text in the drawing of " << pages[i];
    // Both readers see the same texts, in the same order: none lost, none
    // garbled, none invented (blank texts draw nothing, so they may be absent).
    std::vector<std::string> ours_drawn;
    for (const std::string& t : ours)
      if (!t.empty()) ours_drawn.push_back(t);
    std::vector<std::string> theirs_drawn;
    for (const std::string& t : theirs)
      if (!t.empty()) theirs_drawn.push_back(t);
    EXPECT_EQ(theirs_drawn, ours_drawn);
    // The report's own texts: every page carries its footer, the title heads the first.
    EXPECT_TRUE(Contains(theirs, "Page")) << "no page footer";
    if (i == 0) {
      EXPECT_TRUE(Contains(theirs, "Report of Orders by Customer"));
    }
  }
}

}  // namespace
}  // namespace output
