// `rvk build` under the terminal's progress window: the build is deferred to
// the window and run by it with its percentage shown; a cancel stops it with
// the file sound and the unbuilt keys incomplete until the next build; and
// Ctrl-C is caught only while the build watches for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/format/bytes.h"
#include "engine/read/codes.h"
#include "engine/entry/entry.h"
#include "tools/rvk/build_window.h"
#include "tools/rvk/interrupt_watch.h"
#include "tools/rvk/commands.h"
#include "tools/rvk/import_commands.h"
#include "tools/rvk/write_commands.h"

namespace {

namespace fs = std::filesystem;

class RvkBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/rvk_build_XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    std::ofstream(dir_ / "schema.json") << R"({"fields": [{"name": "ITE:ID", "type": "LONG"},
                {"name": "ITE:NAME", "type": "STRING", "size": 12}],
     "keys": [{"name": "ITE:KEYID", "fields": ["ITE:ID"], "primary": true},
              {"name": "ITE:KEYNAME", "fields": ["ITE:NAME", "ITE:ID"], "duplicates": true}]})";
    // One imported row creates the table; appended rows leave both keys
    // incomplete from the first of them, so a build has them to do.
    std::ofstream(dir_ / "items.csv") << "ITE:ID,ITE:NAME\n1,first\n";
    std::ostringstream out, err;
    ASSERT_EQ(rvk::Import(Table(), (dir_ / "items.csv").string(), (dir_ / "schema.json").string(), {}, out, err), 0)
        << err.str();
    engine::entry::TableReader table;
    ASSERT_EQ(table.Open(Table(), "", "", engine::read::kAccessReadWrite | engine::read::kDenyWrite), 0);
    engine::entry::Operation(engine::read::kOpStream, table.file());  // one commit at the end, not one per row
    for (int i = 2; i <= kRows; ++i) {
      std::string name = "name " + std::to_string((i * 7919) % 1000);
      name.resize(12, ' ');
      engine::format::Bytes& record = table.file().record;
      ASSERT_EQ(record.size(), 16u);
      engine::format::StoreU32Le(record.data(), static_cast<std::uint32_t>(i));
      std::copy(name.begin(), name.end(), record.begin() + 4);
      engine::entry::Operation(engine::read::kOpAppend, table.file());
      ASSERT_EQ(table.error(), 0) << "record " << i;
    }
    engine::entry::Operation(engine::read::kOpFlush, table.file());
    ASSERT_EQ(table.error(), 0);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string File() const { return (dir_ / "db.rvk").string(); }
  std::string Table() const { return File() + "\\!ITEMS"; }
  std::string Check() const {
    std::ostringstream out, err;
    const int status = rvk::Check(File(), {}, out, err);
    return std::to_string(status) + " " + out.str();
  }

  static constexpr int kRows = 5000;
  fs::path dir_;
};

TEST_F(RvkBuild, ShowsProgressOnOneLineAndBuildsEveryKey) {
  rvk::Options o;
  o.progress = 1;
  std::ostringstream out, err;
  ASSERT_EQ(rvk::Build(Table(), o, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "built every key of " + Table() + "\n");
  // "\r<label>: N%" for every new percentage, rising, then one line end.
  const std::string text = err.str();
  const std::string label = "\rbuilding every key of " + Table() + ": ";
  std::vector<int> shown;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
    shown.push_back(std::atoi(text.c_str() + at + label.size()));
  ASSERT_GE(shown.size(), 2u) << text;
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << text;
  EXPECT_LE(shown.back(), 100);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(Check().find("0 "), std::string::npos);
  EXPECT_NE(Check().find("5000 records, key 1 5000, key 2 5000"), std::string::npos) << Check();
}

TEST_F(RvkBuild, CancelLeavesTheFileSoundAndTheNextBuildCompletesIt) {
  rvk::Options o;
  o.progress = 1;
  o.key = "ITE:KEYNAME";
  int asked = 0;
  std::ostringstream out, err;
  EXPECT_EQ(rvk::Build(Table(), o, out, err, [&] { return ++asked == 2; }), 1);
  EXPECT_EQ(asked, 2);
  EXPECT_NE(err.str().find("build cancelled: the keys not yet built stay incomplete"), std::string::npos) << err.str();
  EXPECT_EQ(out.str(), "");
  const std::string after_cancel = Check();
  EXPECT_EQ(after_cancel.rfind("0 ", 0), 0u) << after_cancel;
  EXPECT_EQ(after_cancel.find("key 2 5000"), std::string::npos) << "the cancelled key is incomplete: " << after_cancel;

  o.progress = 0;
  o.key.clear();
  std::ostringstream out2, err2;
  ASSERT_EQ(rvk::Build(Table(), o, out2, err2), 0) << err2.str();
  EXPECT_EQ(err2.str(), "") << "no progress asked for";
  EXPECT_NE(Check().find("5000 records, key 1 5000, key 2 5000"), std::string::npos) << Check();
}

TEST(RvkInterruptWatch, CatchesCtrlCOnlyWhileAlive) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    rvk::InterruptWatch watch;
    EXPECT_FALSE(rvk::InterruptWatch::Interrupted());
    std::raise(SIGINT);  // would end the test program if not caught
    EXPECT_TRUE(rvk::InterruptWatch::Interrupted());
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  rvk::InterruptWatch again;
  EXPECT_FALSE(rvk::InterruptWatch::Interrupted()) << "a new watch starts clear";
}

}  // namespace
