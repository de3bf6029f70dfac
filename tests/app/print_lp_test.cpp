// The "Print" output against fake CUPS tools put first on PATH: with a
// printer configured the PDF goes to lp as plain arguments (no shell, "--"
// before the file); without one the PDF is written to the file; a refusing
// lp is reported, not taken for success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/demo_database.h"
#include "app/layout/order_report_layout.h"
#include "app/order_report.h"
#include "app/output_setup.h"
#include "app/render_target.h"
#include "platform/ui/window_memory.h"
#include "tests/app/order_fixture.h"

namespace app::testing {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// lpstat answers from FAKE_DEFAULT (the default destination) and
// FAKE_PRINTERS (the printer list); lp logs its arguments one per line and
// keeps a copy of the file it was given (the caller deletes its PDF once lp
// returns); FAKE_LP_FAIL makes lp refuse the job.
class PrintThroughLp : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = tools_.path() + "/bin";
    std::filesystem::create_directories(bin_);
    WriteScript(bin_ + "/lpstat",
                "case \"$1\" in\n"
                "  -d) if [ -n \"$FAKE_DEFAULT\" ]; then echo \"system default destination: $FAKE_DEFAULT\";\n"
                "      else echo 'no system default destination'; fi ;;\n"
                "  -p) if [ -n \"$FAKE_PRINTERS\" ]; then echo \"printer $FAKE_PRINTERS is idle.  enabled since Sat\";\n"
                "      else echo 'lpstat: No destinations added.' >&2; exit 1; fi ;;\n"
                "esac\n");
    WriteScript(bin_ + "/lp",
                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_LP_LOG/args\"; last=\"$a\"; done\n"
                "cp -- \"$last\" \"$FAKE_LP_LOG/received.pdf\"\n"
                "if [ -n \"$FAKE_LP_FAIL\" ]; then echo 'lp: The printer or class does not exist.'; exit 1; fi\n"
                "echo \"request id is $2-1 (1 file(s))\"\n");
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "/usr/bin:/bin";
    ::setenv("PATH", (bin_ + ":" + old_path_).c_str(), 1);
    ::setenv("FAKE_LP_LOG", tools_.path().c_str(), 1);
    for (const char* v : {"FAKE_DEFAULT", "FAKE_PRINTERS", "FAKE_LP_FAIL"}) ::unsetenv(v);

    // A finished report whose pages are kept in a directory whose name a
    // shell would split and expand: the PDF handed to lp lies inside it.
    DemoOptions demo;
    demo.customers = 3;
    demo.out = data_.path();
    DemoCounts counts;
    std::string error;
    ASSERT_EQ(WriteDemoData(demo, &counts, &error), 0) << error;
    platform::print::LayoutError layout_error;
    ASSERT_EQ(LoadOrderReportLayout(&resource_, &layout_error), 0) << layout_error.message;
    pages_ = tools_.path() + "/pages $(touch pwned); `touch pwned2` 'x'";
    target_ = std::make_unique<RenderTarget>(*resource_.FindReport(kReportName), pages_);
    platform::MemoryWindow window;
    platform::RecordingPresenter presenter;
    RunOptions options;
    options.bind = [&](const std::vector<platform::VarRef>& v) { ASSERT_EQ(target_->Bind(v), 0); };
    ASSERT_EQ(RunOrderReport(data_.path(), target_.get(), &window, &presenter, options), platform::kRequestCompleted);
    ASSERT_NE(target_->job(), nullptr);
  }

  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    for (const char* v : {"FAKE_LP_LOG", "FAKE_DEFAULT", "FAKE_PRINTERS", "FAKE_LP_FAIL"}) ::unsetenv(v);
  }

  std::vector<std::string> LpArguments() const {
    std::vector<std::string> lines;
    std::ifstream in(tools_.path() + "/args");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(tools_.path() + "/" + name); }

  TempDir tools_, data_;
  std::string bin_, old_path_, pages_;
  platform::print::LayoutResource resource_;
  std::unique_ptr<RenderTarget> target_;
};

TEST_F(PrintThroughLp, AConfiguredPrinterGetsThePdfAsPlainArguments) {
  struct Case {
    const char* default_destination;
    const char* printers;
    const char* expected;
  };
  // The default destination wins; without one the first printer listed.
  for (const Case& c : {Case{"Office_Laser", "Other", "Office_Laser"}, Case{"", "Basement", "Basement"}}) {
    SCOPED_TRACE(c.expected);
    std::filesystem::remove(tools_.path() + "/args");
    ::setenv("FAKE_DEFAULT", c.default_destination, 1);
    ::setenv("FAKE_PRINTERS", c.printers, 1);
    const std::string pdf = data_.path() + "/report.pdf";
    std::string where, error;
    ASSERT_EQ(PrintReport(*target_->job(), pdf, false, &where, &error), 0) << error;
    EXPECT_EQ(where, std::string("printer ") + c.expected);
    const std::vector<std::string> args = LpArguments();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "-d");
    EXPECT_EQ(args[1], c.expected);
    EXPECT_EQ(args[2], "--");
    // The file name arrived whole: no word splitting, no substitution.
    EXPECT_EQ(std::filesystem::path(args[3]).parent_path(), std::filesystem::path(pages_));
    EXPECT_FALSE(Exists("pwned") || Exists("pwned2") || std::filesystem::exists("pwned"));
    EXPECT_EQ(Slurp(tools_.path() + "/received.pdf").substr(0, 5), "%PDF-");
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "printing is not writing the file";
    EXPECT_FALSE(std::filesystem::exists(args[3])) << "the spooled PDF is not left behind";
  }
}

TEST_F(PrintThroughLp, WithoutPrinterThePdfGoesToTheFile) {
  const std::string pdf = data_.path() + "/report.pdf";
  std::string where, error;
  ASSERT_EQ(PrintReport(*target_->job(), pdf, false, &where, &error), 0) << error;
  EXPECT_EQ(where, pdf);
  EXPECT_TRUE(LpArguments().empty()) << "lp was run";
  EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-");
}

TEST_F(PrintThroughLp, AFileAskedForSkipsThePrinter) {
  ::setenv("FAKE_DEFAULT", "Office_Laser", 1);
  const std::string pdf = data_.path() + "/asked.pdf";
  std::string where, error;
  ASSERT_EQ(PrintReport(*target_->job(), pdf, true, &where, &error), 0) << error;
  EXPECT_EQ(where, pdf);
  EXPECT_TRUE(LpArguments().empty());
  EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-");
}

TEST_F(PrintThroughLp, ARefusedJobIsAnErrorWithLpsWords) {
  ::setenv("FAKE_DEFAULT", "Gone", 1);
  ::setenv("FAKE_LP_FAIL", "1", 1);
  std::string where, error;
  EXPECT_NE(PrintReport(*target_->job(), data_.path() + "/report.pdf", false, &where, &error), 0);
  EXPECT_NE(error.find("The printer or class does not exist."), std::string::npos) << error;
  EXPECT_TRUE(where.empty());
}

}  // namespace
}  // namespace app::testing
