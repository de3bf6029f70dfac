/*
 * Tests RunProgram, which runs a fixed sequence of startup and shutdown steps around the "Main"
 * step, by recording each step into a trace and comparing it with the expected order. The
 * parameterised test uses a MemoryDesktop whose full-window-drag option starts on or off, and
 * checks that the option is switched off, with persistence, only around Main and then switched
 * back. The position Main saves is read back from the temporary directory's settings file. Further
 * tests show that an unwritable settings directory produces a presented error without skipping the
 * desktop restore, and that FileDesktop keeps the option on disk only when asked.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "order_fixture.h"
#include "platform/errors/error_presenter.h"
#include "platform/ui/desktop.h"

namespace app {
namespace {

// One parameter set: the suffix for the test name, the drag option the desktop starts with, and
// the value run_main returns.
struct StartupCase {
  const char* name;
  bool drag_on;
  int32_t response;  // what "Main" answers: 1 completed, 2 cancelled
};

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

// The main code's order holds whatever the report's outcome; the desktop
// option is off exactly while "Main" runs and comes back as it was.
TEST_P(StartupTest, StepsInOrderAndDesktopRestored) {
  const StartupCase& c = GetParam();
  testing::TempDir dir;
  platform::ErrorManager errors;
  platform::RecordingPresenter presenter;
  platform::SettingsManager settings;
  platform::MemoryDesktop desktop(c.drag_on);
  // Services are passed by pointer, so the test still owns errors, settings and desktop and can
  // inspect them after RunProgram returns; the settings file is created under dir.path().
  ProgramServices services{&errors, &settings, &desktop, dir.path()};

  std::vector<std::string> trace;
  // Starts true so the later EXPECT_FALSE fails if run_main is never called.
  bool drag_during_main = true;
  ProgramSteps steps;
  // Installing the recording presenter is the init_errors step itself, so any error reported after
  // it lands in presenter.shown.
  steps.init_errors = [&] { errors.SetPresenter(&presenter); };
  // Entries in parentheses come from these callbacks; the bare entries in the expected list are
  // pushed by RunProgram into the trace it is given, so the list shows each callback running just
  // before RunProgram records its own step.
  steps.init_dictionary = [&] { trace.push_back("(dictionary)"); };
  steps.run_main = [&] {
    drag_during_main = desktop.DragFullWindows();
    // Saving a position inside Main lets the test check that settings are written after Main
    // returns, for both the completed and the cancelled response.
    settings.UpdatePosition("Main", platform::WindowPosition{1, 2, 3, 4, 0});
    return c.response;
  };
  steps.thread_end = [&] { trace.push_back("(thread end)"); };

  // RunProgram returns 0 whether Main answers 1 or 2.
  EXPECT_EQ(RunProgram(services, steps, &trace), 0);

  std::vector<std::string> expected = {"errors", "settings", "(dictionary)", "dictionary"};
  // The desktop steps appear only when the option was on at the start; with it off nothing is
  // switched and no entry is traced.
  if (c.drag_on) expected.push_back("desktop off");
  expected.insert(expected.end(), {"Main", "settings written"});
  if (c.drag_on) expected.push_back("desktop on");
  expected.insert(expected.end(), {"settings shut down", "(thread end)", "thread end"});
  EXPECT_EQ(trace, expected);

  EXPECT_FALSE(drag_during_main);
  EXPECT_EQ(desktop.DragFullWindows(), c.drag_on);
  if (c.drag_on) {
    ASSERT_EQ(desktop.changes().size(), 2u);
    EXPECT_FALSE(desktop.changes()[0].on);
    EXPECT_TRUE(desktop.changes()[0].persist);
    EXPECT_TRUE(desktop.changes()[1].on);
    EXPECT_TRUE(desktop.changes()[1].persist);
  } else {
    EXPECT_TRUE(desktop.changes().empty());  // left untouched
  }

  // The position "Main" saved reached the file, also after a cancelled run.
  platform::SettingsManager reread;
  // A fresh SettingsManager reads the file from disk, so this proves the write reached the file
  // and not just the in-memory settings.
  ASSERT_EQ(reread.Init(kSettingsFileName, dir.path()), 0);
  platform::WindowPosition position;
  ASSERT_TRUE(reread.FetchPosition("Main", position));
  // 3 is the width field of the WindowPosition saved in run_main.
  EXPECT_EQ(position.width, 3);
  EXPECT_TRUE(presenter.shown.empty());
}

// The lambda turns each case's name into the test name suffix, e.g.
// Cases/StartupTest.StepsInOrderAndDesktopRestored/DragOnCancelled.
INSTANTIATE_TEST_SUITE_P(Cases, StartupTest,
                         ::testing::Values(StartupCase{"DragOnCompleted", true, 1},
                                           StartupCase{"DragOnCancelled", true, 2},
                                           StartupCase{"DragOffCompleted", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings file that cannot be written is reported, and the desktop is
// still restored.
TEST(StartupFailures, UnwritableSettingsReportedDesktopRestored) {
  testing::TempDir dir;
  // A regular file is created at this path and then handed over as the settings directory, so the
  // settings file cannot be written beneath it.
  const std::string blocked = dir.path() + "/not-a-directory";
  { std::FILE* f = std::fopen(blocked.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  platform::ErrorManager errors;
  platform::RecordingPresenter presenter;
  errors.SetPresenter(&presenter);
  platform::SettingsManager settings;
  platform::MemoryDesktop desktop(true);
  ProgramServices services{&errors, &settings, &desktop, blocked};
  ProgramSteps steps;
  steps.run_main = [&] {
    // Changing a setting gives RunProgram something it must write once Main returns.
    settings.Update("Main", "X", "1");
    return 1;
  };
  // The write failure does not change the return value; it shows up only as a presented error.
  EXPECT_EQ(RunProgram(services, steps), 0);
  EXPECT_FALSE(presenter.shown.empty());
  EXPECT_TRUE(desktop.DragFullWindows());
}

TEST(FileDesktopTest, PersistedValueReadBackMissingFileIsOff) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/desk.ini";
  {
    platform::FileDesktop desktop(path);
    // A path with no file yet reads as off.
    EXPECT_FALSE(desktop.DragFullWindows());
    // With persist false the value is not written, so a new FileDesktop on the same path still
    // reads off.
    EXPECT_EQ(desktop.SetDragFullWindows(true, false), 0);  // not kept
  }
  EXPECT_FALSE(platform::FileDesktop(path).DragFullWindows());
  {
    platform::FileDesktop desktop(path);
    EXPECT_EQ(desktop.SetDragFullWindows(true, true), 0);
  }
  EXPECT_TRUE(platform::FileDesktop(path).DragFullWindows());
  // A path inside a directory that does not exist makes the persisting set return non-zero.
  EXPECT_NE(platform::FileDesktop(dir.path() + "/no/such/dir/x.ini").SetDragFullWindows(true, true), 0);
}

}  // namespace
}  // namespace app
