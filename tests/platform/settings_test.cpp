/*
 * Tests SettingsManager, which loads an INI file from a directory at Init and answers Fetch calls
 * with section and key names matched regardless of case. Write saves the data back. Each test
 * works in its own temporary directory, which is removed afterwards.
 */
#include "platform/settings/settings_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
    std::string tmpl = (fs::temp_directory_path() / "settingsXXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes the file directly, bypassing SettingsManager, to test how it parses hand-made text.
  void WriteRaw(const std::string& text) { std::ofstream(dir_ + "/FNReport.INI") << text; }
  std::string dir_;
};

TEST_F(SettingsTest, RoundTripThroughFile) {
  SettingsManager s;
  ASSERT_EQ(s.Init("FNReport.INI", dir_), 0);  // missing file: empty
  EXPECT_EQ(s.Fetch("Main", "X", "none"), "none");
  // A position is stored as keys of the named section, and FetchPosition reads it back under any
  // case of the name.
  s.UpdatePosition("Main", WindowPosition{10, 20, 142, 54, 0});
  s.Update("Other", "Name", "a = b");
  ASSERT_EQ(s.Write(), 0);

  SettingsManager again;
  ASSERT_EQ(again.Init("FNReport.INI", dir_), 0);
  WindowPosition p;
  ASSERT_TRUE(again.FetchPosition("MAIN", p));
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.height, 54);
  // A value that holds '=' and spaces survives the round trip.
  EXPECT_EQ(again.Fetch("other", "name"), "a = b");
  // No temporary file is left behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsTest, MalformedLinesAreSkipped) {
  // A pair before any section is ignored, and "X = 7 \r" trims to 7. "=9" has no key, and the pair
  // after "[]" does not belong to Main.
  WriteRaw("stray=1\n[Main\nX=5\n[Main]\n; comment\n# comment\nnot a pair\nX = 7 \r\n=9\nY=8\n[]\nZ=1\n");
  SettingsManager s;
  ASSERT_EQ(s.Init("FNReport.INI", dir_), 0);
  EXPECT_EQ(s.FetchInt("Main", "X", -1), 7);
  EXPECT_EQ(s.FetchInt("Main", "Y", -1), 8);
  EXPECT_EQ(s.Fetch("Main", "stray", "-"), "-");
  EXPECT_EQ(s.Fetch("Main", "Z", "-"), "-");
  WindowPosition p{1, 1, 1, 1, 0};
  EXPECT_FALSE(s.FetchPosition("Main", p));  // no Width/Height
  // A failed FetchPosition leaves the caller's position untouched.
  EXPECT_EQ(p.x, 1);
}

TEST_F(SettingsTest, BadNamesAndValuesCannotBreakTheFile) {
  SettingsManager s;
  s.Init("FNReport.INI", dir_);
  // Names with ']' or '=', and empty keys, are refused because they would break the file's
  // structure.
  EXPECT_FALSE(s.Update("Ma]in", "X", "1"));
  EXPECT_FALSE(s.Update("Main", "A=B", "1"));
  EXPECT_FALSE(s.Update("Main", "", "1"));
  EXPECT_TRUE(s.Update("Main", "Note", "line1\n[Evil]\nX=2"));
  ASSERT_EQ(s.Write(), 0);
  SettingsManager again;
  again.Init("FNReport.INI", dir_);
  // Line breaks in a value are written as spaces, so the text cannot start a new section.
  EXPECT_EQ(again.Fetch("Main", "Note"), "line1 [Evil] X=2");
  EXPECT_EQ(again.Fetch("Evil", "X", "-"), "-");
  EXPECT_EQ(again.FetchInt("Main", "Note", 3), 3);  // not a number
}

TEST_F(SettingsTest, WriteCreatesDirectoryAndReportsFailure) {
  SettingsManager s;
  // Write creates missing nested directories, and the trailing slash is accepted.
  s.Init("FNReport.INI", dir_ + "/a/b/");
  s.Update("Main", "X", "1");
  ASSERT_EQ(s.Write(), 0);
  EXPECT_TRUE(fs::exists(dir_ + "/a/b/FNReport.INI"));

  if (::geteuid() != 0) {  // root ignores permissions
    ::chmod(dir_.c_str(), 0500);
    SettingsManager ro;
    ro.Init("FNReport.INI", dir_);
    ro.Update("Main", "X", "1");
    // With the directory read-only, Write returns 5.
    EXPECT_EQ(ro.Write(), 5);
    ::chmod(dir_.c_str(), 0700);
  }
}

// DefaultDirectory uses XDG_CONFIG_HOME only when it is absolute, and otherwise falls back to
// $HOME/.config. The test puts the variable back as it found it.
TEST(SettingsDirectory, FollowsXdgThenHome) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old_xdg ? old_xdg : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdgcfg", 1);
  EXPECT_EQ(SettingsManager::DefaultDirectory(), "/tmp/xdgcfg");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(SettingsManager::DefaultDirectory(), home + "/.config");
  }
  if (old_xdg) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace platform
