/*
 * Drives the terminal front ends of a report run with no real screen or keyboard. The progress
 * window draws one status line into a string stream, and the key reader reads from the slave side
 * of a pseudo-terminal that the fixture types into. The tests check when the line is redrawn, how
 * the bar handles values past its range, which keys count as Cancel and that SIGINT handling is
 * put back afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/ui/terminal_keys.h"
#include "platform/ui/terminal_progress.h"

namespace app {
namespace {

TEST(TerminalProgress, LineShowsBarPercentAndMessageRedrawnOnlyOnChange) {
  std::ostringstream out;
  {
    // Controls 1, 2 and 3 are the bar, the percent text and the user message, in the order they
    // are used below.
    platform::TerminalProgressWindow window(out, "Progress...", 1, 2, 3);
    window.SetText(3, "The User Message");
    window.SetProgress(1, 50);
    window.SetText(2, "50% Complete");
    // A value of 50 fills 15 of the 30 bar cells; the line is the title, the bar in brackets, the
    // percent text and the message, each separated by two spaces.
    EXPECT_EQ(window.Line(), "Progress... [" + std::string(15, '#') + std::string(15, '-') +
                                 "]  50% Complete  The User Message");
    // The stream length is recorded so that any redraw with unchanged values would show up as
    // growth.
    const size_t drawn = out.str().size();
    window.SetProgress(1, 50);  // nothing changed: nothing drawn
    window.Display(1);
    EXPECT_EQ(out.str().size(), drawn);
    window.SetProgress(1, 250);  // outside the range: a full bar, no overflow
    EXPECT_NE(window.Line().find(std::string(30, '#')), std::string::npos);
  }
  // Closing ends the line so the next output starts on its own.
  EXPECT_EQ(out.str().back(), '\n');
  // The first carriage return is at position 0, so the drawing starts by going back to the start
  // of the line.
  EXPECT_EQ(out.str().find('\r'), 0u);
}

// A pseudo-terminal stands in for the person's keyboard.
class TerminalKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    // Waits 20 ms so the typed bytes have reached the slave side before Poll runs.
    usleep(20000);  // let the terminal pass them on
  }
  int master_ = -1;
  int slave_ = -1;
};

// Lower-case c, Escape and upper-case C each cancel, while the letters x and y are ignored.
TEST_F(TerminalKeysTest, CancelKeysPressTheCancelButtonOthersDoNot) {
  for (const std::string key : {"c", "\x1b", "C"}) {
    // A fresh reader for each key, reporting its events as control 4.
    platform::TerminalKeys keys(slave_, 4);
    platform::Event event;
    Type("xy");
    EXPECT_FALSE(keys.Poll(&event)) << key;
    Type(key);
    ASSERT_TRUE(keys.Poll(&event)) << key;
    EXPECT_EQ(event.kind, platform::EventKind::kAccepted);
    EXPECT_EQ(event.control, 4);
    // A second Poll finds nothing, so one key press gives exactly one event.
    EXPECT_FALSE(keys.Poll(&event));  // pressed once
  }
}

TEST_F(TerminalKeysTest, InterruptCancelsAndHandlerIsRestored) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    platform::TerminalKeys keys(slave_, 4);
    // TerminalKeys installs its own SIGINT handler, so raising the signal does not end the test
    // process and instead queues a Cancel press.
    ASSERT_EQ(raise(SIGINT), 0);  // handled: the test goes on
    platform::Event event;
    ASSERT_TRUE(keys.Poll(&event));
    EXPECT_EQ(event.control, 4);
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  // Compares against the handler saved before the reader was created, so the destructor has to
  // restore it.
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace app
