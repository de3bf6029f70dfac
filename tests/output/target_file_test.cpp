/*
 * Tests TargetFile, which writes export output. It opens or creates a named file, writes lines
 * ending in CRLF and little-endian numbers, counts bytes, and reports failures through the dialogs
 * service. It also builds paged file names and splits paths into directory, base name and
 * extension. A created file is written beside its target and replaces it only after a good close.
 * Each fixture test gets its own temporary directory, removed afterwards.
 */
#include "output/target_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/dialog_scripted.h"

namespace output {
namespace {

// Reads in binary mode so the CRLF line ends come back unchanged.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class TargetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name in the directory name keep parallel runs apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("fennel_target_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  platform::ScriptedDialogs dialogs_;
};

TEST_F(TargetFileTest, WritesLinesAndLittleEndianNumbers) {
  TargetFile out(&dialogs_);
  std::string path = (dir_ / "a.bin").string();
  {  // an existing file is emptied by create
    std::ofstream(path) << "old contents";
  }
  out.SetTargetName(path);
  ASSERT_TRUE(out.OpenFile(true));
  EXPECT_TRUE(out.WriteLine(""));
  // Every line gets "\r\n". Without clip, trailing blanks stay; with clip they go, so "cd  "
  // becomes "cd". Total bytes: 2 + 6 + 4 + 2 + 4 = 18.
  EXPECT_TRUE(out.WriteLine("ab  "));
  EXPECT_TRUE(out.WriteLine("cd  ", /*clip=*/true));
  // Numbers are written low byte first: 0x0102 gives 02 01, and 0x0A0B0C0D gives 0D 0C 0B 0A.
  EXPECT_TRUE(out.WriteShort(0x0102));
  EXPECT_TRUE(out.WriteLong(0x0A0B0C0D));
  EXPECT_TRUE(out.CloseFile());
  EXPECT_EQ(ReadAll(path), std::string("\r\nab  \r\ncd\r\n\x02\x01\x0D\x0C\x0B\x0A", 18));
  EXPECT_EQ(out.BytesWritten(), 18);
  EXPECT_TRUE(dialogs_.log().empty());
}

TEST_F(TargetFileTest, LargeFilesArriveWhole) {
  TargetFile out(&dialogs_);
  std::string path = (dir_ / "big.htm").string();
  out.SetTargetName(path);
  ASSERT_TRUE(out.OpenFile(true));
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::string line = "line " + std::to_string(i);
    ASSERT_TRUE(out.WriteLine(line));
    expected += line + "\r\n";
  }
  out.SetTargetName((dir_ / "second.htm").string());
  // Opening the second target completes the first, so all 20000 lines are in the first file before
  // it is read back.
  ASSERT_TRUE(out.OpenFile(true));  // the first file is completed before the next opens
  EXPECT_TRUE(out.CloseFile());
  EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(TargetFileTest, FailedCreateIsShownAndWritesGoNowhere) {
  TargetFile out(&dialogs_);
  std::string path = (dir_ / "missing" / "x.htm").string();
  // Trailing blanks on the name are dropped, as the path in the message shows. The message joins
  // the system error number and text to the explanation with "|".
  out.SetTargetName(path + "  ");
  EXPECT_FALSE(out.OpenFile(true));
  ASSERT_EQ(dialogs_.log().size(), 1u);
  EXPECT_EQ(dialogs_.log()[0].title, "Target OpenFile");
  EXPECT_EQ(dialogs_.log()[0].text,
            "ERROR:(2) No such file or directory|Can't create target file " + path);
  EXPECT_FALSE(out.WriteLine("lost"));
  // The failed write still adds "lost" plus CRLF, 6 bytes, to the count.
  EXPECT_EQ(out.BytesWritten(), 6);
  EXPECT_TRUE(out.CloseFile());  // nothing open: nothing shown
  EXPECT_EQ(dialogs_.log().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TargetFileTest, FailedOpenWithoutCreateSaysOpen) {
  TargetFile out(&dialogs_);
  out.SetTargetName((dir_ / "none.htm").string());
  // Without create, a missing file fails with "Can't open" rather than "Can't create".
  EXPECT_FALSE(out.OpenFile(false));
  ASSERT_EQ(dialogs_.log().size(), 1u);
  EXPECT_NE(dialogs_.log()[0].text.find("|Can't open target file "), std::string::npos);
}

TEST_F(TargetFileTest, FailedWriteIsReportedAtClose) {
  // /dev/full opens but refuses the data, and the failure only shows up at close, titled "Target
  // CloseFile".
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TargetFile out(&dialogs_);
  out.SetTargetName("/dev/full");
  ASSERT_TRUE(out.OpenFile(false));
  out.WriteLine("does not fit");
  EXPECT_FALSE(out.CloseFile());
  ASSERT_EQ(dialogs_.log().size(), 1u);
  EXPECT_EQ(dialogs_.log()[0].title, "Target CloseFile");
  EXPECT_NE(dialogs_.log()[0].text.find("|Can't close target file /dev/full"), std::string::npos);
}

// A created file is written beside its target and moved into place only by
// a good close; a device is written as a stream and never removed.
TEST_F(TargetFileTest, CreatedFilesReplaceTheirTargetOnlyWhenComplete) {
  const std::string path = (dir_ / "out.txt").string();
  std::ofstream(path) << "earlier";
  TargetFile out(&dialogs_);
  out.SetTargetName(path);
  ASSERT_TRUE(out.OpenFile(true));
  out.WriteLine("new");
  // Until the close, the old target keeps its content.
  EXPECT_EQ(ReadAll(path), "earlier") << "the target changed before the file was complete";
  ASSERT_TRUE(out.CloseFile());
  EXPECT_EQ(ReadAll(path), "new\r\n");
  int files = 0;
  // After the close only the target remains in the directory.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "a temporary file was left";

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  out.SetTargetName("/dev/full");
  // A device opened with create is written directly; its failed close leaves the device in place.
  ASSERT_TRUE(out.OpenFile(true));
  out.WriteLine("does not fit");
  EXPECT_FALSE(out.CloseFile());
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(TargetFileNames, PagedNamesAndNameParts) {
  struct Case {
    const char* initial;
    int page, total;
    const char* expected;
  };
  // The page number is zero-padded to the digits of the total, so 5 of 100 gives 005; a total of 0
  // means no padding. Page 0 keeps the name unchanged. A name without an extension gets ".TXT".
  // Dots in directory names are ignored.
  const Case cases[] = {
      {"rep.txt", 5, 100, "rep_005.txt"},
      {"rep", 5, 100, "rep_005.TXT"},
      {"rep.txt", 5, 0, "rep_5.txt"},
      {"rep.txt", 0, 100, "rep.txt"},
      {"/out/a.b/rep.txt", 12, 12, "/out/a.b/rep_12.txt"},
  };
  for (const Case& c : cases) {
    TargetFile f;
    f.SetInitialName(c.initial);
    EXPECT_EQ(f.MakePagedName(c.page, c.total), c.expected) << c.initial;
  }
  // DirectoryOf keeps the trailing separator and accepts backslashes. ExtensionOf drops trailing
  // blanks and gives only the last extension. StripExtension removes only the last extension.
  // BaseNameOf drops both the directory and the extension.
  EXPECT_EQ(TargetFile::DirectoryOf("C:\\out\\rep.htm"), "C:\\out\\");
  EXPECT_EQ(TargetFile::DirectoryOf("rep.htm"), "");
  EXPECT_EQ(TargetFile::ExtensionOf("/a.b/rep.tar.gz  "), "gz");
  EXPECT_EQ(TargetFile::ExtensionOf("/a.b/rep"), "");
  EXPECT_EQ(TargetFile::StripExtension("/a.b/rep.tar.gz"), "/a.b/rep");
  EXPECT_EQ(TargetFile::BaseNameOf("C:\\out\\rep.htm"), "rep");
}

}  // namespace
}  // namespace output
