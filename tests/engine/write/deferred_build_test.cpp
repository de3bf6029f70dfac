// Builds deferred to a progress window: property 29446, the posted message,
// BUILDevent with its progress reports and cancel checks, operations refused
// with 92 while the build runs, cancelling, and a CLOSE that cuts the build
// short.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/entry/entry.h"
#include "engine/format/entry_kinds.h"
#include "engine/read/file_check.h"
#include "engine/write/deferred_build.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write::testing {
namespace {

using read::kOk;

// A window that records what the engine posts and sends, answers the
// cancel check as told and runs `during` at every progress report.
class RecordingWindow : public BuildWindow {
 public:
  bool Post(int message, read::FileObject* file) override {
    posted.push_back({message, file});
    return true;
  }
  std::int64_t Send(int message, std::int64_t value) override {
    // Each progress report is recorded before `during` runs. A test can therefore act in the
    // middle of the build, for example by calling other operations or closing the file, before the
    // engine goes on.
    if (message == kMessageBuildProgress) {
      progress.push_back(static_cast<int>(value));
      if (during) during();
      return 0;
    }
    // A non-zero answer to the cancel check asks the build to stop. With `cancel` false, every
    // check answers 0.
    if (message == kMessageBuildCancel) return cancel ? 1 : 0;
    return 0;
  }
  std::vector<std::pair<int, read::FileObject*>> posted;
  std::vector<int> progress;
  bool cancel = false;
  std::function<void()> during;
};

constexpr int kRecords = 1000;

class DeferredBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBuildWindow(&window);
    ASSERT_EQ(t.Op(read::kOpCreate), kOk);
    ASSERT_EQ(t.Open(), kOk);
    // Appended records leave both keys incomplete from the first of them.
    ASSERT_EQ(t.Op(read::kOpStream), kOk);
    // The first value counts down from 1000 to 1 and the text repeats every 97 records. Both keys
    // are left incomplete from the first appended record onward.
    for (int i = 0; i < kRecords; ++i) {
      t.Set(kRecords - i, "n" + std::to_string(i % 97));
      ASSERT_EQ(t.Op(read::kOpAppend), kOk);
    }
    ASSERT_EQ(t.Op(read::kOpFlush), kOk);
    // Key 0's counter must show unindexed records, otherwise the builds below would have nothing
    // to do.
    ASSERT_NE(Counter(path, 0).lowest_unindexed, 0u);
  }
  // The window is a member of the fixture, so it is removed here before the fixture is destroyed
  // and no later test sees it.
  void TearDown() override { SetBuildWindow(nullptr); }

  // Returns the error the property operation left in the file, so callers can assert kOk. The
  // value always travels as text.
  int SetGranularity(const std::string& value) {
    read::OperationArgs args;
    args.property = kPropertyBuildGranularity;
    args.text = value;
    entry::Operation(read::kOpSetProperty, t.file, args);
    return t.file.errors.error;
  }
  // BUILDevent: (error, answer).
  std::pair<int, std::int64_t> BuildEvent() {
    // The return value is the answer to the window's message. The error is read separately from
    // the file's error state.
    const std::int64_t answer = entry::Operation(read::kOpBuildEvent, t.file);
    return {t.file.errors.error, answer};
  }

  // Members are initialised in declaration order: dir must exist before path is taken from it, and
  // path before name and the table built from name.
  RecordingWindow window;
  TempDir dir;
  std::string path = dir.File("deferred.rvk");
  std::string name = path + "\\!ITEMS";
  ItemsTable t{name, false};
};

TEST_F(DeferredBuild, PostsTheBuildAndRunsItOnBuildEventWithProgress) {
  // Setting the property marks the file, so the next build is posted to the window instead of
  // being run.
  ASSERT_EQ(SetGranularity("100"), kOk);  // g = 1: a report every 128 records
  EXPECT_NE(t.file.state_flags & read::kStateBuildDeferred, 0u);
  ASSERT_EQ(t.Op(read::kOpBuildKey, 0, 0), kOk);
  ASSERT_EQ(window.posted.size(), 1u);
  EXPECT_EQ(window.posted[0].first, 0xB020);
  EXPECT_EQ(window.posted[0].second, &t.file);
  EXPECT_EQ(t.file.state_flags & read::kStateBuildDeferred, 0u) << "the mark is used up";
  EXPECT_NE(Counter(path, 0).lowest_unindexed, 0u) << "nothing built yet";

  std::uint32_t flags_during = 0;
  window.during = [&] { flags_during = t.file.state_flags; };
  // BUILDevent runs the posted build now. `during` samples the flags at each report to show that
  // the running mark is set only while the build is in progress.
  const auto [error, answer] = BuildEvent();
  EXPECT_EQ(error, kOk);
  EXPECT_EQ(answer, 0);
  EXPECT_NE(flags_during & read::kStateBuildRunning, 0u);
  EXPECT_EQ(t.file.state_flags & read::kStateBuildRunning, 0u);
  // With g = 1 the mask is 127, so a report follows every 128th record. 1000 records reach 896 but
  // not 1024, which gives seven reports.
  ASSERT_EQ(window.progress.size(), 7u);  // after records 128, 256, ... 896
  for (std::size_t i = 0; i < window.progress.size(); ++i) {
    EXPECT_GE(window.progress[i], i == 0 ? 0 : window.progress[i - 1]);
    EXPECT_LE(window.progress[i], 100);
  }
  // 128 of 1000 is 12.8 percent, reported as 13.
  EXPECT_EQ(window.progress.front(), 13);  // 128 of 1000 records
  EXPECT_EQ(Counter(path, 0).lowest_unindexed, 0u);
  EXPECT_EQ(Counter(path, 0).count, static_cast<std::uint32_t>(kRecords));
  EXPECT_TRUE(Sound(path));
  // Nothing is remembered any more.
  EXPECT_EQ(BuildEvent(), std::make_pair(kOk, std::int64_t{-1}));
}

TEST_F(DeferredBuild, GranularityFollowsThePropertyValue) {
  struct Case {
    const char* value;
    bool deferred;
    std::size_t reports;
  };
  // g = 101 - v with v clamped to 1..100; reports after record i when
  // (-i) & (256 g - 129) is 0.
  const Case cases[] = {
      {"100", true, 7}, {"500", true, 7}, {"99", true, 3}, {"1", true, 0}, {"-4", true, 0}, {"0", false, 0},
  };
  // For "99", g = 2 and the mask is 383. Of the multiples of 128 below 1000, only 384, 512 and 896
  // leave bit 8 of -i clear, giving three reports. "500" and "-4" are clamped to 100 and 1, and
  // "0" turns deferral off so the build runs inside kOpBuildKey.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    window.posted.clear();
    window.progress.clear();
    read::OperationArgs send;
    send.text = "FULLBUILD=on";
    // Each case starts with FULLBUILD=on so that it builds again after the previous case has
    // completed the key.
    entry::Operation(read::kOpSend, t.file, send);
    ASSERT_EQ(t.file.errors.error, kOk);
    ASSERT_EQ(SetGranularity(c.value), kOk);
    ASSERT_EQ(t.Op(read::kOpBuildKey, 0, 0), kOk);
    EXPECT_EQ(window.posted.size(), c.deferred ? 1u : 0u);
    if (c.deferred) {
      EXPECT_EQ(BuildEvent().first, kOk);
    }
    EXPECT_EQ(window.progress.size(), c.reports);
    EXPECT_EQ(Counter(path, 0).lowest_unindexed, 0u);
    EXPECT_EQ(Counter(path, 0).count, static_cast<std::uint32_t>(kRecords));
  }
}

TEST_F(DeferredBuild, OtherOperationsAreRefusedWhileItRuns) {
  ASSERT_EQ(SetGranularity("100"), kOk);
  ASSERT_EQ(t.Op(read::kOpBuildFile), kOk);
  struct Seen {
    int code;
    int error;
  };
  std::vector<Seen> seen;
  window.during = [&] {
    // Only the first report runs the probes; without this guard every later report would add
    // another eight entries.
    if (!seen.empty()) return;
    for (int code : {read::kOpSetFile, read::kOpNext, read::kOpRecordsFile, read::kOpAdd, read::kOpBuildKey,
                     read::kOpFlush, read::kOpName, read::kOpGetProperty}) {
      read::OperationArgs args;
      args.key = 0;
      args.property = 29453;
      entry::Operation(code, t.file, args);
      seen.push_back({code, t.file.errors.error});
    }
  };
  ASSERT_EQ(BuildEvent().first, kOk);
  ASSERT_EQ(seen.size(), 8u);
  for (const Seen& s : seen) {
    // Only naming and reading a property are allowed during the build. Every other operation,
    // another build included, must fail with kErrBuildRunning.
    const bool allowed = s.code == read::kOpName || s.code == read::kOpGetProperty;
    EXPECT_EQ(s.error, allowed ? kOk : read::kErrBuildRunning) << "operation " << s.code;
  }
  // Afterwards the table works as before.
  EXPECT_EQ(t.Op(read::kOpSetKey, 0, 0), kOk);
  EXPECT_EQ(t.Op(read::kOpNext), kOk);
  EXPECT_EQ(t.Id(), 1);
  // kOpBuildFile built key 1 as well, so its counter shows nothing unindexed.
  EXPECT_EQ(Counter(path, 1).lowest_unindexed, 0u);
  EXPECT_TRUE(Sound(path));
}

TEST_F(DeferredBuild, CancelOrCloseLeavesTheKeyIncompleteAndTheFileSound) {
  struct Case {
    const char* what;
    bool cancel;
    bool close;
  };
  for (const Case c : {Case{"cancel", true, false}, Case{"close", false, true}}) {
    SCOPED_TRACE(c.what);
    // The close case leaves the file closed, so a following case reopens it first.
    if (!t.file.state || !t.file.state->IsOpen()) {
      ASSERT_EQ(t.Open(), kOk);
    }
    window.cancel = c.cancel;
    // For close, the first report closes the file, and that alone must stop the build. For cancel,
    // the first cancel check answers 1.
    window.during = c.close ? std::function<void()>([&] { EXPECT_EQ(t.Op(read::kOpClose), kOk); }) : nullptr;
    window.progress.clear();
    ASSERT_EQ(SetGranularity("100"), kOk);
    ASSERT_EQ(t.Op(read::kOpBuildKey, 0, 0), kOk);
    const auto [error, answer] = BuildEvent();
    EXPECT_EQ(error, read::kErrBuildCancelled);
    EXPECT_EQ(answer, read::kErrBuildCancelled);
    EXPECT_EQ(window.progress.size(), 1u) << "stopped at the first report";
    EXPECT_EQ(t.file.state_flags & read::kStateBuildRunning, 0u);
    EXPECT_EQ((t.file.state_flags & read::kStateOpen) != 0, !c.close);
    // Neither way of stopping completes the key, yet the file still passes the check.
    EXPECT_NE(Counter(path, 0).lowest_unindexed, 0u);
    EXPECT_TRUE(Sound(path));
  }
}

TEST(DeferredBuildWithoutWindow, AMarkedBuildRunsAtOnce) {
  TempDir dir;
  const std::string path = dir.File("nowindow.rvk");
  ItemsTable t(path + "\\!ITEMS", false);
  ASSERT_EQ(t.Op(read::kOpCreate), kOk);
  ASSERT_EQ(t.Open(), kOk);
  t.Set(1, "a");
  ASSERT_EQ(t.Op(read::kOpAppend), kOk);
  read::OperationArgs args;
  args.property = kPropertyBuildGranularity;
  args.text = "50";
  entry::Operation(read::kOpSetProperty, t.file, args);
  // No window is installed in this test, so even with the granularity set the build cannot be
  // posted and runs inside kOpBuildKey.
  ASSERT_EQ(t.Op(read::kOpBuildKey, 0, 0), kOk);
  EXPECT_EQ(Counter(path, 0).lowest_unindexed, 0u);
  EXPECT_EQ(Counter(path, 0).count, 1u);
}

}  // namespace
}  // namespace engine::write::testing
